/*
 * Keeps one player for the game's sounds, made on first use. play checks the sound setting on
 * every call, builds a fresh audio player from the named bundle file and puts it in place of the
 * previous one.
 */
#include "dice/JGPBgmPlayer.h"

#include "app/AppConfigurationManager.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/shared_instance.h"

namespace {

constinit kit::SharedInstance<JGPBgmPlayer> sharedPlayer{
    [] { return std::make_shared<JGPBgmPlayer>(); }};

}  // namespace

std::shared_ptr<JGPBgmPlayer> JGPBgmPlayer::sharedInstance() {
    return sharedPlayer.get();
}

void JGPBgmPlayer::resetSharedInstanceForTesting() {
    kit::SharedInstance<JGPBgmPlayer>::reset();
}

void JGPBgmPlayer::play(const std::string& name) {
    if (!AppConfigurationManager::sharedInstance()->fetchSoundState()) return;
    std::shared_ptr<kit::AudioPlayer> player;
    if (auto path = kit::Bundle::main().pathForResource(name, "")) {
        player = kit::AudioPlayer::withContentsOfFile(*path);
    }
    // The move runs even when player is null, so a missing file also drops the previous player.
    audioplayer_ = std::move(player);  // ends the sound before
    if (!audioplayer_) return;
    audioplayer_->prepareToPlay();
    audioplayer_->play();
}
