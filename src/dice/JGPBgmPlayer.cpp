#include "dice/JGPBgmPlayer.h"

#include <mutex>

#include "app/AppConfigurationManager.h"
#include "kit/foundation/bundle.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<JGPBgmPlayer>& sharedSlot() {
    static std::shared_ptr<JGPBgmPlayer> instance;
    return instance;
}

}  // namespace

std::shared_ptr<JGPBgmPlayer> JGPBgmPlayer::sharedInstance() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<JGPBgmPlayer>();
    return slot;
}

void JGPBgmPlayer::resetSharedInstanceForTesting() {
    std::lock_guard lock(sharedMutex());
    sharedSlot().reset();
}

void JGPBgmPlayer::play(const std::string& name) {
    if (!AppConfigurationManager::sharedInstance()->fetchSoundState()) return;
    std::shared_ptr<kit::AudioPlayer> player;
    if (auto path = kit::Bundle::main().pathForResource(name, "")) {
        player = kit::AudioPlayer::withContentsOfFile(*path);
    }
    audioplayer_ = std::move(player);  // ends the sound before
    if (!audioplayer_) return;
    audioplayer_->prepareToPlay();
    audioplayer_->play();
}
