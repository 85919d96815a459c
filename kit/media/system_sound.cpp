#include "kit/media/system_sound.h"

#include <deque>
#include <mutex>

namespace kit {

namespace {

constexpr std::size_t kRecordLimit = 1024;

std::mutex mutex;
std::function<void(int)> handler;
std::deque<int> played;

}  // namespace

void playSystemSound(int soundId) {
    std::function<void(int)> current;
    {
        std::lock_guard lock(mutex);
        played.push_back(soundId);
        if (played.size() > kRecordLimit) played.pop_front();
        current = handler;
    }
    // Called outside the lock, so that a handler may play or replace sounds itself.
    if (current) current(soundId);
}

void setSystemSoundHandler(std::function<void(int soundId)> newHandler) {
    std::lock_guard lock(mutex);
    handler = std::move(newHandler);
}

std::vector<int> playedSystemSounds() {
    std::lock_guard lock(mutex);
    return {played.begin(), played.end()};
}

void resetPlayedSystemSounds() {
    std::lock_guard lock(mutex);
    played.clear();
}

}  // namespace kit
