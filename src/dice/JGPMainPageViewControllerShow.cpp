// The five-of-a-kind show of the dice game screen: the music bang fades in and swings down while
// "she.mp3" plays, the dice turn and the record strip bounces for 11.8 s, then the bang swings back
// up and fades out; about 14.9 s in all, with the screen's touches and the back button blocked.
//
// The show is a chain of animation call-backs. Each step holds the screen weakly and runs only
// while its show is the one under way, so a screen that is popped or released during the show
// hears nothing more of it: the show then ends at once (endBaoZiShow), its sound stops and
// touches come back.
#include <cmath>

#include "dice/JGPBgmPlayer.h"
#include "dice/JGPMainPageViewController.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/navigation_bar.h"

namespace {

constexpr double kFadeDuration = 0.4;
constexpr double kSwingDownDuration = 0.88;
constexpr double kSwingDownDelay = 0.4;
constexpr double kSwingBackDuration = 1.0;

}  // namespace

void JGPMainPageViewController::expressionOfBaoZi() {
    if (!musicBangImageView_) return;
    const uint64_t show = ++showNumber_;
    showRunning_ = true;
    frozenSetting(true);
    musicBangImageView_->setAlpha(0);
    musicBangImageView_->setHidden(false);

    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    kit::ImageViewPtr bang = musicBangImageView_;
    kit::View::animate(
        kFadeDuration, [bang] { bang->setAlpha(1); },
        [weakSelf, show](bool) {
            auto screen = weakSelf.lock();
            if (!screen || !screen->showGoesOn(show)) return;
            auto player = JGPBgmPlayer::sharedInstance();
            const auto before = player->audioplayer();
            player->playShe();
            if (player->audioplayer() != before) screen->showSound_ = player->audioplayer();

            kit::ImageViewPtr bang = screen->musicBangImageView_;
            kit::View::animateWithSpring(
                kSwingDownDuration, kSwingDownDelay, 1.0, 1.0, kit::AnimationOptions::None,
                [bang] { bang->setLayerTransform(kit::LayerTransform::makeRotation(0)); },
                [weakSelf, show](bool) {
                    auto screen = weakSelf.lock();
                    if (!screen || !screen->showGoesOn(show)) return;
                    if (screen->diceRecordViewController_) {
                        screen->diceRecordViewController_->upDownAnimation();
                    }
                    screen->circularProgressView_->rotateDices(kBaoZiDuration);
                    screen->completeExpressionOfBaoZi();
                });
        });
}

void JGPMainPageViewController::completeExpressionOfBaoZi() {
    if (!musicBangImageView_) return;
    const uint64_t show = showNumber_;
    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    kit::ImageViewPtr bang = musicBangImageView_;
    kit::View::animateWithSpring(
        kSwingBackDuration, kBaoZiDuration, 1.0, 1.0, kit::AnimationOptions::None,
        [bang] { bang->setLayerTransform(kit::LayerTransform::makeRotation(-M_PI / 4)); },
        [weakSelf, show](bool) {
            auto screen = weakSelf.lock();
            if (!screen || !screen->showGoesOn(show)) return;
            kit::ImageViewPtr bang = screen->musicBangImageView_;
            kit::View::animate(
                kFadeDuration, [bang] { bang->setAlpha(0); },
                [weakSelf, show](bool) {
                    auto screen = weakSelf.lock();
                    if (!screen || !screen->showGoesOn(show)) return;
                    screen->showRunning_ = false;
                    screen->showSound_.reset();
                    screen->musicBangImageView_->setHidden(true);
                    screen->view()->setUserInteractionEnabled(true);
                    screen->frozenSetting(false);
                });
        });
}

void JGPMainPageViewController::frozenSetting(bool frozen) {
    // The back button is the item's own view: it is switched with the item.
    if (const kit::BarButtonItemPtr& item = navigationItem()->leftBarButtonItem()) {
        item->setEnabled(!frozen);
        if (auto button = std::dynamic_pointer_cast<kit::Control>(item->customView())) {
            button->setEnabled(!frozen);
        }
    }
}

void JGPMainPageViewController::endBaoZiShow() {
    if (!showRunning_) return;
    showRunning_ = false;
    ++showNumber_;
    if (auto sound = showSound_.lock()) sound->stop();
    showSound_.reset();
    if (musicBangImageView_) {
        musicBangImageView_->layer()->removeAllAnimations();
        musicBangImageView_->setHidden(true);
        musicBangImageView_->setLayerTransform(kit::LayerTransform::makeRotation(-M_PI / 4));
    }
    if (auto root = viewIfLoaded()) root->setUserInteractionEnabled(true);
    frozenSetting(false);
}
