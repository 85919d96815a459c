/*
 * Runs the dice cup: a white ring drawn around a round scratch card that hides a rendered picture
 * of the current throw, plus an optional spinner made of image views. shuffle rolls new dice,
 * renders them into an image and sets the card's cover for the play mode stored in the scratch
 * view's tag. The throw is opened either when the ring's press animation completes or when
 * scratching completes, and both paths tell the delegate the game is over. The spinner turns in
 * phases chained through a background wait and the main queue. spinCount_ lets only the newest
 * start act, and the animation, scratch and wait callbacks all hold the cup weakly.
 */
#include "dice/JGPCircularProgressView.h"

#include <cmath>

#include "app/AppConfigurationManager.h"
#include "dice/JGPBgmPlayer.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/color.h"
#include "kit/media/system_sound.h"
#include "kit/ui/screen.h"

namespace {

// The same exact 480-point height test the button panel uses.
bool isSmallScreen() {
    return kit::Screen::main().bounds().height() == 480;
}

// One whole turn about the axis perpendicular to the screen, in four even steps.
std::vector<kit::AnimValue> wholeTurn() {
    std::vector<kit::AnimValue> values;
    // Five keyframes: 0, π/2, π, 3π/2 and 2π. The first and last keyframes are the same angle, so
    // repeated turns join without a jump.
    for (int quarter = 0; quarter <= 4; ++quarter) {
        values.emplace_back(kit::LayerTransform::makeRotation(quarter * M_PI / 2));
    }
    return values;
}

std::shared_ptr<kit::KeyframeAnimation> turnAnimation(double duration) {
    auto turn = std::make_shared<kit::KeyframeAnimation>("transform");
    // Additive, so the turn adds to the layer's existing transform. Forwards fill keeps the final
    // frame after the turn ends.
    turn->setAdditive(true);
    turn->setFillMode(kit::FillMode::Forwards);
    turn->setValues(wholeTurn());
    turn->setDuration(duration);
    return turn;
}

}  // namespace

// The ring animation's delegate: it holds the cup weakly, so a running ring keeps no released cup
// alive and reaches none.
class JGPCircularProgressView::RingDelegate : public kit::AnimationDelegate {
  public:
    explicit RingDelegate(std::weak_ptr<JGPCircularProgressView> cup) : cup_(std::move(cup)) {}
    void animationDidStop(const kit::Animation&, bool finished) override {
        // A stop that is not finished is still passed on; ringAnimationDidStop ignores it.
        if (auto cup = cup_.lock()) cup->ringAnimationDidStop(finished);
    }

  private:
    std::weak_ptr<JGPCircularProgressView> cup_;
};

std::shared_ptr<JGPCircularProgressView> JGPCircularProgressView::make(const kit::Rect& frame) {
    // initWithFrame runs after make because it needs sharedAs, which a shared object can provide
    // only once it is owned by a shared pointer.
    auto cup = kit::make<JGPCircularProgressView>(frame);
    cup->initWithFrame();
    return cup;
}

JGPCircularProgressView::JGPCircularProgressView(kit::MakeKey key, const kit::Rect& frame)
    : kit::View(key, frame), spinStop_(std::make_shared<kit::StopToken>()) {}

JGPCircularProgressView::~JGPCircularProgressView() {
    // Requesting a stop ends any background wait started by start, so no spinOn step is queued
    // once the cup is being destroyed.
    spinStop_->requestStop();
}

void JGPCircularProgressView::initWithFrame() {
    const double w = bounds().width(), h = bounds().height();
    const std::weak_ptr<JGPCircularProgressView> weakSelf = sharedAs<JGPCircularProgressView>();
    // Made once and reused as the delegate of every ring animation.
    ringDelegate_ = std::make_shared<RingDelegate>(weakSelf);

    open_ = false;
    // The arc starts at the top (-π/2) and spans a full 2π, 2 points inside the edge. A strokeEnd
    // of 0 to 1 therefore draws the ring from the top all the way round.
    path_ = kit::Path::arc({w / 2, h / 2}, w / 2 - 2, -M_PI / 2, 3 * M_PI / 2, true);
    arcLayer_ = kit::ShapeLayer::make();
    arcLayer_->setFrame({0, 0, w - 4, h - 4});
    arcLayer_->setFillColor(kit::Color::white());
    arcLayer_->setStrokeColor(kit::Color::white());
    arcLayer_->setLineWidth(isSmallScreen() ? 7.5 : 12.5);
    arcLayer_->setPath(path_);
    layer()->insertSublayer(arcLayer_, 0);

    // The dice view is never added as a subview; it is only rendered into pictures by
    // generateTheDice.
    diceView_ = JGPDiceView::make({7, 7, w - 14, w - 14});
    diceView_->setBackgroundColor(kit::Color::clear());
    // Set before scratchView_ exists: setSurfaceImage only stores the picture, and it is handed to
    // the card when the card is created below.
    setSurfaceImage(kit::Image::named(kCoverImage));

    centetImageView_ = kit::ImageView::make({5, 5, w - 10, w - 10});
    centetImageView_->setImage(kit::Image::named(JGPDiceView::kFloorImage));
    addSubview(centetImageView_);
    jgpDiceView_ = kit::ImageView::make({5, 5, w - 10, w - 10});
    addSubview(jgpDiceView_);

    scratchView_ = RWHDScratchView::make({5, 5, w - 10, h - 10});
    // A corner radius of half the inset width makes the card round when the cup is square.
    scratchView_->layer()->setCornerRadius((w - 10) / 2);
    scratchView_->setClipsToBounds(true);
    scratchView_->layer()->setBorderWidth(0.0001);
    // The cup is the card's delegate for scratch begin and end; completion is wired separately
    // just below.
    scratchView_->setDelegate(std::static_pointer_cast<RWHDScratchViewDelegate>(
        sharedAs<JGPCircularProgressView>()));
    scratchView_->setImage(diceImage_);
    scratchView_->setSurfaceImage(surfaceImage_);
    scratchView_->setCompletion([weakSelf](const std::any&) {
        if (auto cup = weakSelf.lock()) cup->scratchDidOpen();
    });
    addSubview(scratchView_);

    // The first throw is rolled only after every part exists, because shuffle uses the card and
    // the dice view.
    shuffle(nullptr);
}

void JGPCircularProgressView::setDiceImage(kit::ImagePtr image) {
    diceImage_ = std::move(image);
    // The null check covers setup, where the surface picture is set before the card is made.
    if (scratchView_) scratchView_->setImage(diceImage_);
}

void JGPCircularProgressView::setSurfaceImage(kit::ImagePtr image) {
    surfaceImage_ = std::move(image);
    if (scratchView_) scratchView_->setSurfaceImage(surfaceImage_);
}

// ---- Throws ----

void JGPCircularProgressView::shuffle(kit::Responder*) {
    const auto keep = self();
    open_ = false;
    if (windowsTop_) windowsTop_->setHidden(true);
    if (auto d = delegate()) d->shuffleDice(*this);

    jgpDice_ = std::make_shared<JGPDice>();
    generateTheDice(AppConfigurationManager::sharedInstance()->diceCount());
    scratchView_->reset();
    scratchView_->setAlpha(1.0);

    // The mode comes from the card's tag, which the lid methods set, so each shuffle reapplies the
    // lid of the current mode.
    switch (scratchView_->tag()) {
        case JGPDicePlayModeScrapingOpenShakeShuffle:
            scrapingOpenAndshakeShuffle();
            scratchView_->setUserInteractionEnabled(true);
            break;
        case JGPDicePlayModeScrapingOpenOneKeyShuffle:
            // Passing true resets the card, puts the "hand_shake" cover on it and allows
            // scratching.
            scrapingOpenAndOneKeyShuffle(true);
            scratchView_->setUserInteractionEnabled(true);
            break;
        case JGPDicePlayModeLongPressOpenOneKeyShuffle:
            longPressOpenAndOneKeyShuffle();
            // Mode 3 also builds or removes the spinner, depending on scrapOpenAndOneKeyShuffle_.
            showWindows();
            break;
        default:
            longPressOpenAndScrapingOpen();
            break;
    }
    // Unless the mode-3 flag is set, the spinner is removed after any lid, including in mode 3
    // with the flag off.
    if (!scrapOpenAndOneKeyShuffle_) removeSpinner();
}

void JGPCircularProgressView::generateTheDice(int64_t count) {
    if (!jgpDice_) jgpDice_ = std::make_shared<JGPDice>();
    // The dice count comes from the settings. 6 is passed along with it to the dice.
    auto dice = jgpDice_->diceCount(count, 6);
    // The record of this throw is what checkPlayMusic tests afterwards.
    diceRecord_ = std::make_shared<JGPDiceRecordInfo>(dice);
    diceView_->diceView(dice);
    // One rendered picture serves twice: as the card's hidden image and as the image view that
    // shows behind the card.
    kit::ImagePtr picture = imageWithUIView(*diceView_);
    setDiceImage(picture);
    jgpDiceView_->setImage(picture);
}

kit::ImagePtr JGPCircularProgressView::imageWithUIView(kit::View& view) {
    return view.renderImage(0);
}

bool JGPCircularProgressView::checkPlayMusic() const {
    // False when no throw has been rolled.
    return diceRecord_ && diceRecord_->checkDice();
}

// ---- Lids ----

void JGPCircularProgressView::removeSpinner() {
    if (auto container = viewWithTag(kSpinnerContainerTag)) container->removeFromSuperview();
    // The spinner's top is a direct child of the cup, not of the container, so it has to be hidden
    // separately.
    if (windowsTop_) windowsTop_->setHidden(true);
}

kit::ImagePtr JGPCircularProgressView::coverPicture(kit::Size size, const char* icon,
                                                    double iconSide) {
    auto cover = kit::ImageView::make({{0, 0}, size});
    cover->setImage(kit::Image::named(kCoverImage));
    if (icon) {
        // The icon is centred by the dice view's width, not by size. Example: a dice view 186 wide
        // with a 60-point icon puts the icon at 93 - 30 = 63 on both axes.
        const double at = diceView_->frame().width() / 2 - iconSide / 2;
        auto mark = kit::ImageView::make({at, at, iconSide, iconSide});
        mark->setImage(kit::Image::named(icon));
        cover->addSubview(mark);
    }
    return imageWithUIView(*cover);
}

void JGPCircularProgressView::scrapingOpenAndshakeShuffle() {
    scratchView_->setTag(JGPDicePlayModeScrapingOpenShakeShuffle);
    removeSpinner();
    // Mode 1 gets a plain cover, sized to the dice view, with no icon.
    setSurfaceImage(coverPicture(diceView_->frame().size, nullptr, 0));
    scratchView_->setUserInteractionEnabled(true);
}

void JGPCircularProgressView::scrapingOpenAndOneKeyShuffle(bool canScratch) {
    scratchView_->setTag(JGPDicePlayModeScrapingOpenOneKeyShuffle);
    removeSpinner();
    if (canScratch) scratchView_->reset();
    const kit::Size card = scratchView_->bounds().size;
    // When scratching is off the cover shows the 50-point "shaizi" mark, and the card takes no
    // touches.
    setSurfaceImage(canScratch ? coverPicture(card, "hand_shake", 60)
                               : coverPicture(card, "shaizi", 50));
    scratchView_->setUserInteractionEnabled(canScratch);
}

void JGPCircularProgressView::longPressOpenAndOneKeyShuffle() {
    scratchView_->setTag(JGPDicePlayModeLongPressOpenOneKeyShuffle);
    // Mode 3 neither removes the spinner nor changes the card's touch setting; whatever was set
    // before stays.
    scratchView_->reset();
    setSurfaceImage(kit::Image::named(kCoverImage));
}

void JGPCircularProgressView::longPressOpenAndScrapingOpen() {
    scratchView_->setTag(JGPDicePlayModeLongPressOpenShakeShuffle);
    removeSpinner();
    setSurfaceImage(kit::Image::named(kCoverImage));
    // Mode 4's card cannot be scratched; only the ring's press animation opens it.
    scratchView_->setUserInteractionEnabled(false);
}

// ---- The ring ----

void JGPCircularProgressView::longPress(kit::Responder*) {
    arcLayer_->setFillColor(kit::Color::white());
    arcLayer_->setStrokeColor(kit::colorWithHexString(kRingPressedColor));
    JGPBgmPlayer::sharedInstance()->playClick();
    // While held, the ring fills from 0 to 1 over kRingFillDuration.
    bas_ = std::make_shared<kit::BasicAnimation>("strokeEnd");
    bas_->setFromValue(0.0);
    bas_->setToValue(1.0);
    bas_->setDuration(kRingFillDuration);
    bas_->setDelegate(ringDelegate_);
    arcLayer_->addAnimation(*bas_, kRingAnimationKey);
    ti_ = kit::Clock::current().now();
    // 0 marks the fill animation; its completion opens the throw.
    layerType_ = 0;
}

void JGPCircularProgressView::endPress(kit::Responder*) {
    const double elapsed = kit::Clock::current().now() - ti_;
    bas_ = std::make_shared<kit::BasicAnimation>("strokeEnd");
    // The time held, in seconds, becomes the starting strokeEnd. Example: held 0.4 s, the ring
    // empties from 0.4 to 0 over 0.2 s.
    bas_->setFromValue(elapsed);
    bas_->setToValue(0.0);
    bas_->setDuration(elapsed * 0.5);
    bas_->setFillMode(kit::FillMode::Forwards);
    // Kept after it ends, so the ring stays empty.
    bas_->setRemovedOnCompletion(false);
    arcLayer_->addAnimation(*bas_, kRingAnimationKey);
    // 1 marks the emptying animation; its completion only restores the white stroke.
    layerType_ = 1;
}

void JGPCircularProgressView::ringAnimationDidStop(bool finished) {
    // An unfinished stop returns before the stroke colour is restored as well.
    if (!finished) return;
    const auto keep = self();
    if (layerType_ == 0) {
        JGPBgmPlayer::sharedInstance()->playOpen();
        open_ = true;
        scratchView_->open();
        // gameOver is sent before resetButton, and the delegate is looked up again for each
        // message.
        if (auto d = delegate()) d->gameOver(*this);
        if (auto d = delegate()) d->resetButton(*this);
        // The spinner parts are hidden only if the spinner was ever built.
        if (windowsBackgroundImageView_) {
            windowsBackgroundImageView_->setHidden(true);
            if (windowsImageView_) windowsImageView_->setHidden(true);
            if (windowsTop_) windowsTop_->setHidden(true);
        }
    }
    arcLayer_->setStrokeColor(kit::Color::white());
}

// ---- Scratching ----

void JGPCircularProgressView::scratchViewScratchBegin(RWHDScratchView& card) {
    if (auto d = delegate()) d->startScratchView();
    // open_ follows the card's own state at the start and end of each scratch.
    open_ = card.isOpen();
}

void JGPCircularProgressView::scratchViewScratchEnd(RWHDScratchView& card) {
    open_ = card.isOpen();
}

void JGPCircularProgressView::scratchDidOpen() {
    const auto keep = self();
    open_ = true;
    // The scratch path sends endScratchView then gameOver, with no resetButton as on the ring
    // path. The open sound comes last.
    if (auto d = delegate()) d->endScratchView();
    if (auto d = delegate()) d->gameOver(*this);
    JGPBgmPlayer::sharedInstance()->playOpen();
}

// ---- The spinner ----

void JGPCircularProgressView::showWindows() {
    // The flag builds the spinner. Otherwise whichever spinner parts exist are taken off the cup.
    if (scrapOpenAndOneKeyShuffle_) {
        windowsView();
    } else if (auto container = viewWithTag(kSpinnerContainerTag)) {
        container->removeFromSuperview();
        if (windowsBackgroundImageView_) windowsBackgroundImageView_->removeFromSuperview();
        if (windowsImageView_) windowsImageView_->removeFromSuperview();
    } else if (windowsTop_) {
        windowsTop_->removeFromSuperview();
    }
}

void JGPCircularProgressView::windowsView() {
    // A rebuild replaces any older container, while the three image views are kept and reused
    // across rebuilds.
    if (auto old = viewWithTag(kSpinnerContainerTag)) old->removeFromSuperview();
    const double w = bounds().width();
    const double at = (w - kSpinnerSize) / 2;
    auto container = kit::View::make({at, at, kSpinnerSize, kSpinnerSize});
    container->setTag(kSpinnerContainerTag);
    addSubview(container);

    if (!windowsBackgroundImageView_) {
        windowsBackgroundImageView_ = kit::ImageView::make({0, 0, kSpinnerSize, kSpinnerSize});
    }
    windowsBackgroundImageView_->setHidden(false);
    windowsBackgroundImageView_->setImage(kit::Image::named("wine_bg_gray"));
    container->addSubview(windowsBackgroundImageView_);

    if (!windowsImageView_) {
        windowsImageView_ = kit::ImageView::make({0, 0, kSpinnerSize, kSpinnerSize});
    }
    windowsImageView_->setHidden(false);
    windowsImageView_->setImage(kit::Image::named("wine_green"));
    // The green picture is a child of the background, so it moves and hides with it.
    windowsBackgroundImageView_->addSubview(windowsImageView_);

    if (!windowsTop_) windowsTop_ = kit::ImageView::make();
    windowsTop_->setHidden(false);
    // On the small screen the top is centred at its own smaller size; elsewhere it takes the
    // container's frame. It is added after the container, so it sits above it.
    if (isSmallScreen()) {
        windowsTop_->setFrame({w / 2 - kSmallSpinnerTopSize / 2, w / 2 - kSmallSpinnerTopSize / 2,
                               kSmallSpinnerTopSize, kSmallSpinnerTopSize});
    } else {
        windowsTop_->setFrame({at, at, kSpinnerSize, kSpinnerSize});
    }
    windowsTop_->setImage(kit::Image::named("wine_top"));
    windowsTop_->setTag(kSpinnerTopTag);
    addSubview(windowsTop_);
}

void JGPCircularProgressView::longShuffle(kit::Responder*) {
    start(true);
    // The background picture changes for as long as the one-key button is held.
    if (windowsBackgroundImageView_) windowsBackgroundImageView_->setImage(kit::Image::named("wine_bg"));
}

void JGPCircularProgressView::endShuffle(kit::Responder*) {
    start(false);
    if (windowsBackgroundImageView_) {
        windowsBackgroundImageView_->setImage(kit::Image::named("wine_bg_gray"));
    }
}

void JGPCircularProgressView::addSpinPhase(double duration, double repeatCount,
                                           kit::TimingFunction timing) {
    windAnimation_->setDuration(duration);
    windAnimation_->setRepeatCount(repeatCount);
    windAnimation_->setTimingFunction(timing);
    windAnimation_->setRemovedOnCompletion(true);
    if (windowsImageView_) windowsImageView_->layer()->addAnimation(*windAnimation_, kWindAnimateKey);
}

void JGPCircularProgressView::start(bool go) {
    // Made once; each phase changes only its duration, repeat count and timing before adding it
    // again under the same key.
    if (!windAnimation_) windAnimation_ = turnAnimation(kSpinTurnDuration);
    // Every call, including a stop, moves spinCount_ on, so steps still pending from an earlier
    // start find a mismatch and do nothing.
    const uint64_t spin = ++spinCount_;
    if (!go) {
        shouldWindGo_ = false;
        // A stop runs one eased-out turn under the same key, taking over from the running phase.
        addSpinPhase(kSpinPhaseDuration, 1, kit::TimingFunction::easeOut());
        return;
    }
    // The wait runs on a background thread and holds neither the cup nor its state: it hands each
    // step to the main queue, where a step of a spin that has since been stopped (or overtaken by
    // another start) does nothing. The cup's going ends the wait at once.
    const std::weak_ptr<JGPCircularProgressView> weakSelf = sharedAs<JGPCircularProgressView>();
    const std::shared_ptr<kit::StopToken> stop = spinStop_;
    const std::shared_ptr<kit::Clock> clock = kit::Clock::currentShared();
    kit::dispatch::global().async([weakSelf, spin, stop, clock] {
        kit::dispatch::main().async([weakSelf, spin] {
            if (auto cup = weakSelf.lock()) cup->spinUp(spin);
        });
        // sleepFor returns false when the stop is requested, and the loop then ends without
        // queuing spinOn.
        if (!clock->sleepFor(kSpinPhaseDuration, stop.get())) return;
        kit::dispatch::main().async([weakSelf, spin] {
            if (auto cup = weakSelf.lock()) cup->spinOn(spin);
        });
    });
}

void JGPCircularProgressView::spinUp(uint64_t spin) {
    // Only the latest start spins up: one eased-in turn, then the flag that allows spinOn, then a
    // vibration.
    if (spin != spinCount_) return;
    addSpinPhase(kSpinPhaseDuration, 1, kit::TimingFunction::easeIn());
    shouldWindGo_ = true;
    kit::playSystemSound(kit::kSystemSoundVibrate);
}

void JGPCircularProgressView::spinOn(uint64_t spin) {
    if (spin != spinCount_ || !shouldWindGo_) return;
    // Cleared first, so the endless linear turn starts at most once per start.
    shouldWindGo_ = false;
    addSpinPhase(kSpinTurnDuration, kit::kRepeatForever, kit::TimingFunction::linear());
}

void JGPCircularProgressView::rotateDices(double seconds) {
    // Turns the whole cup once under its own key, separate from the ring and spinner animations.
    layer()->addAnimation(*turnAnimation(seconds), kRotateAnimationKey);
}
