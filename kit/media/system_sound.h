// System sounds named by number. The one the app uses is the vibration; on the desktop the host
// shows it (a short jiggle of the window content) through the handler it installs. Every sound
// played is also kept in a short record that tests read.
#pragma once

#include <functional>
#include <vector>

namespace kit {

// The system sound that vibrates the device.
inline constexpr int kSystemSoundVibrate = 4095;

// Records the sound and hands it to the handler, on the calling thread.
void playSystemSound(int soundId);

// The host's handler for system sounds; an empty function removes it.
void setSystemSoundHandler(std::function<void(int soundId)> handler);

// The sounds played since the last reset, oldest first (at most the latest 1024).
std::vector<int> playedSystemSounds();
void resetPlayedSystemSounds();

}  // namespace kit
