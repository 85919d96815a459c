// Short sound effects played from a file. An AudioPlayer decodes its whole file when it is made and
// plays it once per play(); destroying the player ends its sound. The sound itself goes through an
// AudioBackend: the process's SDL2_mixer device (in the sound module, loaded with the first sound),
// or a stand-in that tests install.
#pragma once

#include <memory>
#include <string>

namespace kit {

// One decoded sound, as a backend hands it out. Destroying it ends its playback.
class AudioSound {
  public:
    virtual ~AudioSound() = default;
    // Starts playing from the beginning; a sound already playing goes on. False when the sound
    // can't be started.
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

// Where sounds come from and where they are heard.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // Reads and decodes the file at `path`; null when it is missing, unreadable or not a sound.
    virtual std::unique_ptr<AudioSound> open(const std::string& path) = 0;
};

// The sound module ("sound", kit/foundation/module.h) and its entry, which returns the process's
// SDL2_mixer backend (an AudioBackend that lives as long as the process).
inline constexpr const char* kSoundModule = "sound";
inline constexpr const char* kSoundModuleEntry = "partygame_sound_backend";

// The backend new players use: the one installed for testing, else the system backend, which
// loads the sound module when it opens its first sound. Without the module no sound opens (one
// console line says why) and the app runs on in silence.
std::shared_ptr<AudioBackend> audioBackend();
// Installs a backend for the players made from now on; null goes back to the system backend.
// Players already made keep the backend they were made with.
void setAudioBackendForTesting(std::shared_ptr<AudioBackend> backend);

// A player of one sound file. Main thread only.
class AudioPlayer {
  public:
    // Null when the file is missing, unreadable or can't be decoded.
    static std::shared_ptr<AudioPlayer> withContentsOfFile(const std::string& path);

    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The file is decoded when the player is made, so there is nothing left to prepare.
    bool prepareToPlay() { return true; }
    // Plays the sound once from its start; false when it can't be started.
    bool play();
    void stop();
    bool isPlaying() const;

    const std::string& path() const { return path_; }

  private:
    AudioPlayer(std::string path, std::shared_ptr<AudioBackend> backend,
                std::unique_ptr<AudioSound> sound);

    std::string path_;
    std::shared_ptr<AudioBackend> backend_;  // outlives sound_ (declared first)
    std::unique_ptr<AudioSound> sound_;
};

}  // namespace kit
