// The real sound output: one SDL2_mixer device for the whole process, opened on the first sound.
// Where SDL finds no usable audio device (servers, CI), it falls back to SDL's "dummy" driver,
// which plays into nothing at the real pace; and if even that fails, sounds fail to load and
// nothing plays.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kit/media/audio_player.h"

namespace kit {

class SdlAudioBackend : public AudioBackend {
  public:
    // The process's one SDL backend (never destroyed, so sounds may outlive static teardown).
    static std::shared_ptr<SdlAudioBackend> shared();

    std::unique_ptr<AudioSound> open(const std::string& path) override;

    // Opens the device if it isn't open yet; false when no driver, not even "dummy", works.
    bool ensureDevice();
    // The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...); empty when none opened.
    std::string driverName();

  private:
    SdlAudioBackend() = default;

    std::once_flag once_;
    bool open_ = false;
};

}  // namespace kit
