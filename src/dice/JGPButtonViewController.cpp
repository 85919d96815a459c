/*
 * Runs the button panel. It computes button and label frames from the main screen, picks one of
 * four layouts from the one-key and scratch settings, and turns button events into delegate
 * messages and hint-text changes. Controls are looked up by tag in the panel's view each time they
 * are needed. An action therefore touches only what the current layout holds, and a tag that
 * layout lacks is skipped without effect. Methods that call the delegate first take self() into
 * keep, so the panel stays alive until the method returns.
 */
#include "dice/JGPButtonViewController.h"

#include "app/AppConfigurationManager.h"
#include "dice/JGPBgmPlayer.h"
#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/media/system_sound.h"
#include "kit/ui/screen.h"

JGPButtonViewController::JGPButtonViewController(kit::MakeKey key) : kit::ViewController(key) {}
JGPButtonViewController::~JGPButtonViewController() = default;

bool JGPButtonViewController::isSmallScreen() {
    // An exact comparison: only a height of exactly 480 picks the small layout.
    return kit::Screen::main().bounds().height() == 480;
}

kit::Rect JGPButtonViewController::centreButtonFrame() {
    const double w = kit::Screen::main().bounds().width();
    // Example: w = 320 on the small screen gives side 80 and x = 160 - 40 = 120. w = 375 elsewhere
    // gives side 125 and x = 187.5 - 62.5 = 125.
    const double side = isSmallScreen() ? w / 4 : w / 3;
    return {w / 2 - side / 2, kButtonTop, side, side};
}

void JGPButtonViewController::loadView() {
    auto strip = kit::View::make(kit::Screen::main().bounds());
    strip->setBackgroundColor(kit::Color::clear());
    setView(strip);
}

void JGPButtonViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    const auto keep = self();
    // The delegate is told before the frames below are computed and before the view is emptied, so
    // it must not rely on the frame getters yet.
    if (auto d = delegate()) d->shuffle(*this);

    // Cleared here; only beginLayout(true), called from the mode-3 layout, sets it again.
    scrapOpenAndOneKeyShuffle_ = false;
    view()->setAutoresizingMask(kit::AutoresizingNone);
    view()->removeAllSubviews();

    const double w = kit::Screen::main().bounds().width();
    if (isSmallScreen()) {
        // Small screen, w = 320: the open button is at x 40 and the shuffle button at x 200, each
        // 80 wide. The labels sit at y 80 + 30 = 110.
        openButtonSize_ = {w / 8, kButtonTop, w / 4, w / 4};
        shuffleButtonSize_ = {w / 2 + w / 8, kButtonTop, w / 4, w / 4};
        openLableSize_ = {w / 8, w / 4 + 30, w / 4, kLabelHeight};
        shuffleLabelSize_ = {w / 2 + w / 8, w / 4 + 30, w / 4, kLabelHeight};
    } else {
        // Other screens, w = 375: the buttons are at x 31.25 and 218.75, each 125 wide. The labels
        // sit at y 125 + 32 = 157.
        openButtonSize_ = {w / 12, kButtonTop, w / 3, w / 3};
        shuffleButtonSize_ = {w / 2 + w / 12, kButtonTop, w / 3, w / 3};
        openLableSize_ = {w / 12, w / 3 + 32, w / 3, kLabelHeight};
        shuffleLabelSize_ = {w / 2 + w / 12, w / 3 + 32, w / 3, kLabelHeight};
    }
}

void JGPButtonViewController::reset() {
    view()->removeAllSubviews();
    auto settings = AppConfigurationManager::sharedInstance();
    const bool oneKey = settings->fetchOneKeyState();
    const bool scratch = settings->fetchScratchState();
    // Both settings on gives mode 2, one-key only gives mode 3, scratch only gives mode 1, and
    // neither gives mode 4.
    if (oneKey && scratch) {
        scrapingOpenAndOneKeyShuffle();
    } else if (oneKey) {
        longPressOpenAndOneKeyShuffle();
    } else if (scratch) {
        scrapingOpenAndshakeShuffle();
    } else {
        longPressOpenAndShakeShuffle();
    }
}

void JGPButtonViewController::lockButton() {
    const auto keep = self();
    if (auto d = delegate()) d->lockButton(*this);
    // setLocked ignores null, so a layout without one of these buttons is left as it is.
    setLocked(buttonWithTag(kOneKeyShuffleButtonTag), true);
    setLocked(buttonWithTag(kOpenButtonTag), false);
    setLocked(buttonWithTag(kPlayButtonTagMode1), true);
}

// ---- Controls by tag ----

kit::ButtonPtr JGPButtonViewController::buttonWithTag(int tag) {
    // A view with the tag that is not a Button also yields null, just like a missing tag.
    return std::dynamic_pointer_cast<kit::Button>(view()->viewWithTag(tag));
}

kit::LabelPtr JGPButtonViewController::labelWithTag(int tag) {
    return std::dynamic_pointer_cast<kit::Label>(view()->viewWithTag(tag));
}

void JGPButtonViewController::setLocked(const kit::ButtonPtr& button, bool locked) {
    if (!button) return;
    button->setSelected(locked);
    button->setUserInteractionEnabled(!locked);
}

bool JGPButtonViewController::isLocked(const kit::Button& button) {
    // Both conditions must hold: a button that is selected but still takes touches does not count
    // as locked.
    return button.isSelected() && !button.isUserInteractionEnabled();
}

void JGPButtonViewController::setText(int tag, const char* text) {
    if (auto label = labelWithTag(tag)) label->setText(text);
}

void JGPButtonViewController::setText(int tag, const char* text, const char* color) {
    if (auto label = labelWithTag(tag)) {
        label->setText(text);
        label->setTextColor(kit::colorWithHexString(color));
    }
}

// ---- Button actions ----

void JGPButtonViewController::startPlay(kit::Control* sender) {
    const auto keep = self();
    if (auto d = delegate()) d->cleanDiceRecordInfo(*this);
    // Set, and the click played, before the sender check, so even a null sender marks a game as
    // started.
    shakeShuffle_ = true;
    JGPBgmPlayer::sharedInstance()->playClick();
    if (!sender) return;
    // Held across the removal below.
    const auto button = std::dynamic_pointer_cast<kit::Button>(sender->self());

    switch (sender->tag()) {
        case kPlayButtonTagOneKey:
            sender->removeFromSuperview();
            // This flag is true only in the mode-3 layout, so this branch is mode 3 and the else
            // branch is mode 2.
            if (scrapOpenAndOneKeyShuffle_) {
                // restartPlay_ is set on the first start, so resetImage reaches the delegate once
                // per panel.
                if (!restartPlay_) {
                    if (auto d = delegate()) d->resetImage(*this);
                    restartPlay_ = true;
                }
                if (auto hint = labelWithTag(kHintLabelTagMode3)) {
                    hint->setHidden(false);
                    hint->setText(kTextShuffling);
                    hint->setTextColor(kit::colorWithHexString(kLabelColor));
                }
                if (auto open = labelWithTag(kOpenLabelTag)) open->setHidden(false);
                setText(kShuffleLabelTagLongPress, kTextShuffleAgain);
                // The new button takes the right-hand slot the play button just left. A press runs
                // longShuffle, and a lift inside or outside runs endShuffle.
                auto oneKey = addButton(shuffleButtonSize_, kOneKeyShuffleButtonTag, "auto_shake",
                                        "auto_shake_press", "refresh_lock");
                wire(oneKey, kit::ControlEvent::TouchDown, &JGPButtonViewController::longShuffle);
                wire(oneKey, kit::ControlEvent::TouchUpInside | kit::ControlEvent::TouchUpOutside,
                     &JGPButtonViewController::endShuffle);
            } else {
                // Mode 2: the centred one-key button vibrates and clicks on touch-down, and
                // shuffles on a lift inside.
                auto oneKey = addButton(centreButtonFrame(), kOneKeyShuffleButtonTag, "auto_shake",
                                        "auto_shake_press", "refresh_lock");
                wire(oneKey, kit::ControlEvent::TouchUpInside, &JGPButtonViewController::shuffle);
                wire(oneKey, kit::ControlEvent::TouchDown, &JGPButtonViewController::shake);
                setText(kHintLabelTagMode2, kTextShuffling, kLabelColor);
                setText(kShuffleLabelTagMode2, kTextOneKeyShuffle, kOneKeyLabelColor);
            }
            break;
        case kPlayButtonTagMode4:
            // The mode-4 play button stays but is locked. The start label is blanked only once a
            // throw has been opened, which removes the "再来一把" text.
            setLocked(button, true);
            setText(kHintLabelTagMode4, kTextPleaseShake);
            if (restartPlay_) setText(kShuffleLabelTagLongPress, "");
            break;
        case kPlayButtonTagMode1:
            // Mode 1: the play button is locked, the hint is restyled to the label colour and
            // font, and the start label is hidden.
            setLocked(button, true);
            if (auto hint = labelWithTag(kHintLabelTagMode1)) {
                hint->setText(kTextShakeToShuffle);
                hint->setTextColor(kit::colorWithHexString(kLabelColor));
                hint->setFont(kit::Font::systemFont(kLabelFontSize));
            }
            if (auto label = labelWithTag(kShuffleLabelTagMode1)) label->setHidden(true);
            break;
        default:
            break;
    }
}

void JGPButtonViewController::longPress(kit::Control*) {
    const auto keep = self();
    // Locking the one-key button while the open button is held blocks a shuffle during the hold.
    // endPress unlocks it.
    setLocked(buttonWithTag(kOneKeyShuffleButtonTag), true);
    if (auto d = delegate()) d->longPressButtonOpen(*this);
}

void JGPButtonViewController::endPress(kit::Control*) {
    const auto keep = self();
    setLocked(buttonWithTag(kOneKeyShuffleButtonTag), false);
    if (auto d = delegate()) d->endPressButtonOpen(*this);
}

void JGPButtonViewController::shuffle(kit::Control*) {
    const auto keep = self();
    if (auto d = delegate()) d->shuffle(*this);
    // Outside mode 3 the hint changes to the scratch prompt. The label tagged 401 exists only in
    // mode 2.
    if (!scrapOpenAndOneKeyShuffle_) setText(kHintLabelTagMode2, kTextShuffledScratch);
}

void JGPButtonViewController::shake(kit::Control*) {
    kit::playSystemSound(kit::kSystemSoundVibrate);
    JGPBgmPlayer::sharedInstance()->playClick();
}

void JGPButtonViewController::longShuffle(kit::Control*) {
    const auto keep = self();
    if (auto d = delegate()) d->longShuffle(*this);
}

void JGPButtonViewController::endShuffle(kit::Control*) {
    const auto keep = self();
    if (auto d = delegate()) d->endShuffle(*this);
    // The open button is usable again only after a shuffle touch ends, and the hint then points to
    // peeking.
    setLocked(buttonWithTag(kOpenButtonTag), false);
    setText(kHintLabelTagMode3, kTextShuffledPeek);
}
