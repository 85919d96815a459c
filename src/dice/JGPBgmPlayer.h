// The dice game's sound effects: the button click, the roll of a shake, the opening of the cup and
// the five-of-a-kind sound. One player for the whole game: each sound replaces (and so ends) the
// one before. A sound plays only while the sound setting is on; the setting is read from the
// settings store at every sound, so a change in the settings panel counts from the next sound.
//
// Nothing is preloaded: each sound reads its bundle file when it starts. Vibration is not a sound
// of this player (kit::playSystemSound plays it, whatever the setting).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/media/audio_player.h"

class JGPBgmPlayer {
  public:
    static constexpr const char* kSheSound = "she.mp3";
    static constexpr const char* kOpenSound = "open.wav";
    static constexpr const char* kRollSound = "roll.wav";
    static constexpr const char* kClickSound = "click.mp3";

    // The one player, made on first use.
    static std::shared_ptr<JGPBgmPlayer> sharedInstance();
    static void resetSharedInstanceForTesting();

    // Plays the bundle sound of that exact name (extension included) once, when the sound setting
    // is on; otherwise does nothing and a sound still playing goes on. A missing or unreadable
    // file leaves no player and plays nothing.
    void play(const std::string& name);

    // The five-of-a-kind show.
    void playShe() { play(kSheSound); }
    // The cup is opened.
    void playOpen() { play(kOpenSound); }
    // A shake deals a new throw.
    void playRoll() { play(kRollSound); }
    // Nothing calls it; the roll sound.
    void playShake() { play(kRollSound); }
    // Buttons and the start of the cup's ring.
    void playClick() { play(kClickSound); }

    // The player of the sound started last; null when none (or its file could not be read).
    const std::shared_ptr<kit::AudioPlayer>& audioplayer() const { return audioplayer_; }

  private:
    std::shared_ptr<kit::AudioPlayer> audioplayer_;
};
