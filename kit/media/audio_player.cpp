#include "kit/media/audio_player.h"

#include <mutex>

#include "kit/media/sdl_audio_backend.h"

namespace kit {

namespace {

std::mutex backendMutex;
std::shared_ptr<AudioBackend> testingBackend;

}  // namespace

std::shared_ptr<AudioBackend> audioBackend() {
    {
        std::lock_guard lock(backendMutex);
        if (testingBackend) return testingBackend;
    }
    return SdlAudioBackend::shared();
}

void setAudioBackendForTesting(std::shared_ptr<AudioBackend> backend) {
    std::lock_guard lock(backendMutex);
    testingBackend = std::move(backend);
}

std::shared_ptr<AudioPlayer> AudioPlayer::withContentsOfFile(const std::string& path) {
    auto backend = audioBackend();
    auto sound = backend->open(path);
    if (!sound) return nullptr;
    return std::shared_ptr<AudioPlayer>(
        new AudioPlayer(path, std::move(backend), std::move(sound)));
}

AudioPlayer::AudioPlayer(std::string path, std::shared_ptr<AudioBackend> backend,
                         std::unique_ptr<AudioSound> sound)
    : path_(std::move(path)), backend_(std::move(backend)), sound_(std::move(sound)) {}

AudioPlayer::~AudioPlayer() {
    sound_->stop();
}

bool AudioPlayer::play() {
    return sound_->play();
}

void AudioPlayer::stop() {
    sound_->stop();
}

bool AudioPlayer::isPlaying() const {
    return sound_->isPlaying();
}

}  // namespace kit
