// A stand-in sound output for tests: it plays nothing and records what the players asked for.
// A file "opens" when it is a regular file that starts like a WAV or MP3 file; a started sound
// plays until it is stopped, its player is destroyed, or the test lets every sound reach its end
// (finishAll).
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "kit/media/audio_player.h"

namespace kit {

struct AudioEvent {
    enum class Kind { Open, Play, Stop };
    Kind kind;
    std::string path;

    bool operator==(const AudioEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AudioEvent& event);

class RecordingAudioBackend : public AudioBackend {
  public:
    RecordingAudioBackend();

    // Records an Open for every attempt, whether or not the file could be read.
    std::unique_ptr<AudioSound> open(const std::string& path) override;

    // Everything in the order it happened. Play is recorded when a sound starts; Stop when a
    // playing sound is cut off (by stop() or by its player going away), not when it ends by itself.
    std::vector<AudioEvent> events() const;
    std::vector<std::string> openedFiles() const;
    std::vector<std::string> playedFiles() const;
    std::vector<std::string> stoppedFiles() const;
    // The sounds playing now, in the order they started.
    std::vector<std::string> playingFiles() const;

    // Every playing sound reaches its end (nothing is recorded).
    void finishAll();
    // Forgets the events; sounds keep their state.
    void reset();

    struct State;  // shared with the sounds, which may outlive the backend

  private:
    std::vector<std::string> pathsOf(AudioEvent::Kind kind) const;

    std::shared_ptr<State> state_;
};

}  // namespace kit
