#include "kit/media/audio_player.h"

#include <mutex>

#include "kit/foundation/log.h"
#include "kit/foundation/module.h"
#include "kit/foundation/shared_instance.h"

namespace kit {

namespace {

std::mutex backendMutex;
std::shared_ptr<AudioBackend> testingBackend;

// Hands each sound to the sound module's backend, loading the module the first time.
class SystemAudioBackend : public AudioBackend {
  public:
    std::unique_ptr<AudioSound> open(const std::string& path) override {
        AudioBackend* backend = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!tried_) {
                tried_ = true;
                OptError error;
                module_ = moduleEntryAs<AudioBackend>(kSoundModule, kSoundModuleEntry, &error);
                if (error) logLine("No sound: " + error->description);
            }
            backend = module_;
        }
        return backend ? backend->open(path) : nullptr;
    }

  private:
    std::mutex mutex_;
    bool tried_ = false;
    AudioBackend* module_ = nullptr;  // lives as long as the process
};

}  // namespace

std::shared_ptr<AudioBackend> audioBackend() {
    {
        std::lock_guard lock(backendMutex);
        if (testingBackend) return testingBackend;
    }
    static constexpr SharedInstance<SystemAudioBackend> system{
        [] { return std::make_shared<SystemAudioBackend>(); },
        &SharedInstance<SystemAudioBackend>::keep};
    return system.get();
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
