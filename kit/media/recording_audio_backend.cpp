#include "kit/media/recording_audio_backend.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace kit {

std::ostream& operator<<(std::ostream& out, const AudioEvent& event) {
    switch (event.kind) {
        case AudioEvent::Kind::Open:
            out << "Open";
            break;
        case AudioEvent::Kind::Play:
            out << "Play";
            break;
        case AudioEvent::Kind::Stop:
            out << "Stop";
            break;
    }
    return out << "(" << event.path << ")";
}

namespace {

struct Voice {
    std::string path;
    bool playing = false;
    std::uint64_t startedAt = 0;  // order of the last start
};

// A regular file that starts like a WAV file or an MP3 stream (a tag, or a frame header).
bool looksLikeSound(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) && in.gcount() < 2) return false;
    const std::string text(reinterpret_cast<const char*>(head), sizeof head);
    const bool wav = text.starts_with("RIFF") && text.substr(8, 4) == "WAVE";
    const bool mp3 = text.starts_with("ID3") || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
    return wav || mp3;
}

}  // namespace

struct RecordingAudioBackend::State {
    mutable std::mutex mutex;
    std::vector<AudioEvent> events;
    std::vector<Voice*> voices;
    std::uint64_t starts = 0;
};

namespace {

class RecordedSound : public AudioSound {
  public:
    RecordedSound(std::shared_ptr<RecordingAudioBackend::State> state, std::string path)
        : state_(std::move(state)) {
        voice_.path = std::move(path);
        std::lock_guard lock(state_->mutex);
        state_->voices.push_back(&voice_);
    }
    ~RecordedSound() override {
        stop();
        std::lock_guard lock(state_->mutex);
        std::erase(state_->voices, &voice_);
    }

    bool play() override {
        std::lock_guard lock(state_->mutex);
        if (voice_.playing) return true;
        voice_.playing = true;
        voice_.startedAt = ++state_->starts;
        state_->events.push_back({AudioEvent::Kind::Play, voice_.path});
        return true;
    }

    void stop() override {
        std::lock_guard lock(state_->mutex);
        if (!voice_.playing) return;
        voice_.playing = false;
        state_->events.push_back({AudioEvent::Kind::Stop, voice_.path});
    }

    bool isPlaying() const override {
        std::lock_guard lock(state_->mutex);
        return voice_.playing;
    }

  private:
    std::shared_ptr<RecordingAudioBackend::State> state_;
    Voice voice_;
};

}  // namespace

RecordingAudioBackend::RecordingAudioBackend() : state_(std::make_shared<State>()) {}

std::unique_ptr<AudioSound> RecordingAudioBackend::open(const std::string& path) {
    {
        std::lock_guard lock(state_->mutex);
        state_->events.push_back({AudioEvent::Kind::Open, path});
    }
    if (!looksLikeSound(path)) return nullptr;
    return std::make_unique<RecordedSound>(state_, path);
}

std::vector<AudioEvent> RecordingAudioBackend::events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
}

std::vector<std::string> RecordingAudioBackend::pathsOf(AudioEvent::Kind kind) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> paths;
    for (const auto& event : state_->events) {
        if (event.kind == kind) paths.push_back(event.path);
    }
    return paths;
}

std::vector<std::string> RecordingAudioBackend::openedFiles() const {
    return pathsOf(AudioEvent::Kind::Open);
}

std::vector<std::string> RecordingAudioBackend::playedFiles() const {
    return pathsOf(AudioEvent::Kind::Play);
}

std::vector<std::string> RecordingAudioBackend::stoppedFiles() const {
    return pathsOf(AudioEvent::Kind::Stop);
}

std::vector<std::string> RecordingAudioBackend::playingFiles() const {
    std::lock_guard lock(state_->mutex);
    std::vector<const Voice*> playing;
    for (const Voice* voice : state_->voices) {
        if (voice->playing) playing.push_back(voice);
    }
    std::sort(playing.begin(), playing.end(),
              [](const Voice* a, const Voice* b) { return a->startedAt < b->startedAt; });
    std::vector<std::string> paths;
    for (const Voice* voice : playing) paths.push_back(voice->path);
    return paths;
}

void RecordingAudioBackend::finishAll() {
    std::lock_guard lock(state_->mutex);
    for (Voice* voice : state_->voices) voice->playing = false;
}

void RecordingAudioBackend::reset() {
    std::lock_guard lock(state_->mutex);
    state_->events.clear();
}

}  // namespace kit
