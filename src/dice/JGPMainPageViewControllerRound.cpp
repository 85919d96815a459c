// The dice game screen's round: the play modes, shakes, peeks, and its side of the button panel's
// and the cup's messages.
#include "app/AppConfigurationManager.h"
#include "dice/JGPBgmPlayer.h"
#include "dice/JGPDiceRecordManager.h"
#include "dice/JGPMainPageViewController.h"
#include "kit/graphics/image.h"
#include "kit/ui/image_view.h"
#include "kit/ui/screen.h"

namespace {

using Panel = JGPButtonViewController;

// Grey for the hint labels, used after a shake deals a throw and while a lid is being opened.
constexpr const char* kHintColor = "#666666";

}  // namespace

// The scratch view's tag is read as the play mode and compared with the JGPDicePlayMode constants;
// 0 comes back when the cup or its scratch view is missing.
int JGPMainPageViewController::playMode() const {
    if (!circularProgressView_ || !circularProgressView_->scratchView()) return 0;
    return circularProgressView_->scratchView()->tag();
}

// Null when there is no panel or the panel has no button of that tag; callers use a null result
// for a mode's tag to tell which layout the panel built.
kit::ButtonPtr JGPMainPageViewController::panelButton(int tag) const {
    return buttonViewController_ ? buttonViewController_->buttonWithTag(tag) : nullptr;
}

kit::LabelPtr JGPMainPageViewController::panelLabel(int tag) const {
    return buttonViewController_ ? buttonViewController_->labelWithTag(tag) : nullptr;
}

// The button may be null here when the current layout lacks that tag.
void JGPMainPageViewController::setPanelButtonLocked(int tag, bool locked) const {
    Panel::setLocked(panelButton(tag), locked);
}

// ---- Mode selection ----

void JGPMainPageViewController::choiceModel() {
    // The old panel's view is removed only when it is loaded, because reading view() on an
    // unloaded panel would load it and ask for a throw.
    if (buttonViewController_ && buttonViewController_->isViewLoaded()) {
        buttonViewController_->view()->removeFromSuperview();
    }
    // The screen becomes the new panel's delegate, so the panel's taps come back as shuffle,
    // longShuffle, endShuffle and the press messages below.
    buttonViewController_ = Panel::make();
    buttonViewController_->setDelegate(sharedAs<JGPMainPageViewController>());

    const kit::Rect screen = kit::Screen::main().bounds();
    const double w = screen.width(), h = screen.height();
    const double c = circularProgressView_->frame().height();
    // The panel sits below the cup, one third of the screen tall; 480- and 568-point screens get
    // smaller gaps. Example: h = 568 and c = 300 give y = 345 and a height of about 189.3.
    kit::Rect frame{0, c + 55, w, h / 3};
    if (h == 480) frame = {0, c + 15, w, h / 3 + 10};
    if (h == 568) frame = {0, c + 45, w, h / 3};
    // The first access loads the panel, which asks for a fresh throw.
    kit::ViewPtr panelView = buttonViewController_->view();
    panelView->setFrame(frame);
    panelView->setAutoresizingMask(kit::AutoresizingNone);
    // Whatever the panel's view held after loading is cleared, so only the layout built by the
    // mode call below remains.
    panelView->removeAllSubviews();
    // Its buttons and texts are drawn from one bitmap while they stay as they are.
    panelView->layer()->setShouldRasterize(true);

    auto store = AppConfigurationManager::sharedInstance();
    const bool oneKey = store->fetchOneKeyState();
    const bool scratch = store->fetchScratchState();
    auto& cup = *circularProgressView_;
    // The two stored switches pick one of four layouts: one-key and scratch, one-key only, scratch
    // only, or neither (shake, then long-press to open).
    if (oneKey && scratch) {
        buttonViewController_->scrapingOpenAndOneKeyShuffle();
        // One-key with scratch is the only branch that lets the cup take touches at once, since
        // the lid is scratched off with no shake needed.
        cup.setUserInteractionEnabled(true);
        cup.scrapingOpenAndOneKeyShuffle(false);
        cup.setScrapOpenAndOneKeyShuffle(false);
        cup.showWindows();
        shakeShuffle_ = false;
    } else if (oneKey) {
        cup.setUserInteractionEnabled(false);
        cup.setScrapOpenAndOneKeyShuffle(true);
        cup.showWindows();
        buttonViewController_->longPressOpenAndOneKeyShuffle();
        cup.longPressOpenAndOneKeyShuffle();
        shakeShuffle_ = false;
    } else if (scratch) {
        // shakeShuffle_ lets motionBegan deal throws; it is true only in the two branches without
        // one-key shuffle.
        shakeShuffle_ = true;
        cup.setUserInteractionEnabled(false);
        buttonViewController_->scrapingOpenAndshakeShuffle();
        cup.scrapingOpenAndshakeShuffle();
        // The start texts go on the mode-1 labels; each is skipped if the layout has no such
        // label.
        if (auto hint = panelLabel(Panel::kHintLabelTagMode1)) hint->setText(Panel::kTextTapToStart);
        if (auto label = panelLabel(Panel::kShuffleLabelTagMode1)) label->setText(Panel::kTextStart);
        cup.setScrapOpenAndOneKeyShuffle(false);
        cup.showWindows();
    } else {
        shakeShuffle_ = true;
        cup.setUserInteractionEnabled(false);
        buttonViewController_->longPressOpenAndShakeShuffle();
        cup.setScrapOpenAndOneKeyShuffle(false);
        cup.showWindows();
        cup.longPressOpenAndScrapingOpen();
    }
    view()->addSubview(panelView);
    // The peek button stays hidden until a throw has been dealt.
    seeButtonView(false);
    // Shaken to shuffle, the lid takes strokes only once a shake has dealt the throw (the shake
    // turns the cup's touches on): a stroke before it would open a throw nobody shook.
    if (!oneKey && scratch) cup.setUserInteractionEnabled(false);
}

// ---- Shake ----

void JGPMainPageViewController::motionBegan(kit::EventSubtype motion) {
    // A shake is ignored in the one-key modes, for any other motion, while peeking (seeDice_), or
    // when the screen or the panel is not ready for a shake.
    if (AppConfigurationManager::sharedInstance()->fetchOneKeyState()) return;
    if (motion != kit::EventSubtype::MotionShake || seeDice_ || !shakeShuffle_) return;
    if (!buttonViewController_ || !buttonViewController_->shakeShuffle()) return;
    const auto keep = self();
    auto& cup = *circularProgressView_;

    // The throw is dealt without a panel, then the roll sound plays and the peek button is shown
    // and made tappable.
    cup.shuffle(nullptr);
    JGPBgmPlayer::sharedInstance()->playRoll();
    seeButtonView(true);
    seeButton_->setUserInteractionEnabled(true);

    // A mode-4 hint label means the long-press layout: the open button is unlocked, its label
    // shown, and the method returns without building a lid.
    if (auto hint = panelLabel(Panel::kHintLabelTagMode4)) {
        setPanelButtonLocked(Panel::kOpenButtonTag, false);
        hint->setText(kTextShuffledLook);
        if (auto open = panelLabel(Panel::kOpenLabelTag)) open->setHidden(false);
        return;
    }
    // Play mode 1: a lid with the hand on it, to be scratched.
    const kit::Rect dice = cup.diceView()->frame();
    const double d = dice.width();
    // The lid is the cover image at the dice view's size with a 60×60 hand offset d/2 − 30 on both
    // axes. For d = 200 the hand sits at (70, 70). The lid is rendered into an image that becomes
    // the cup's scratchable surface.
    auto cover = kit::ImageView::make({0, 0, dice.width(), dice.height()});
    cover->setImage(kit::Image::named("cover"));
    auto hand = kit::ImageView::make({d / 2 - 30, d / 2 - 30, 60, 60});
    hand->setImage(kit::Image::named("hand_shake"));
    cover->addSubview(hand);
    cup.setSurfaceImage(imageWithUIView(*cover));
    cup.setUserInteractionEnabled(true);
    if (auto hint = panelLabel(Panel::kHintLabelTagMode1)) {
        hint->setHidden(false);
        hint->setText(Panel::kTextShuffledScratch);
        hint->setTextColor(kit::colorWithHexString(kHintColor));
    }
}

// ---- Peek ----

void JGPMainPageViewController::seeButtonDown() {
    const auto keep = self();
    if (buttonViewController_) buttonViewController_->lockButton();
    // seeDice_ set here blocks shakes, panel shuffles and resetImage. It is cleared only by
    // gameOver and endScratchView, not by seeButtonUp.
    seeDice_ = true;
    auto& cup = *circularProgressView_;
    // At 0.7 alpha the dice show through the scratch layer while the peek is held.
    cup.scratchView()->setAlpha(0.7);
    const int mode = playMode();
    // The cup takes touches during a peek only in the two scratch modes.
    cup.setUserInteractionEnabled(mode == JGPDicePlayModeScrapingOpenShakeShuffle ||
                                  mode == JGPDicePlayModeScrapingOpenOneKeyShuffle);
    for (const auto& piece :
         {cup.windowsBackgroundImageView(), cup.windowsImageView(), cup.windowsTop()}) {
        if (piece) piece->setHidden(true);
    }
    // Every direct subview of the cup whose tag matches either spinner tag is hidden.
    for (int tag : {JGPCircularProgressView::kSpinnerContainerTag,
                    JGPCircularProgressView::kSpinnerTopTag}) {
        for (const auto& sub : cup.subviews()) {
            if (sub->tag() == tag) sub->setHidden(true);
        }
    }
    if (auto hint = panelLabel(Panel::kHintLabelTagMode3)) hint->setText(kTextPeeking);
}

// Releasing the peek restores full opacity and clears the mode-3 hint, but leaves seeDice_ set.
void JGPMainPageViewController::seeButtonUp() {
    circularProgressView_->scratchView()->setAlpha(1.0);
    if (auto hint = panelLabel(Panel::kHintLabelTagMode3)) hint->setText("");
}

// ---- The button panel's messages ----

void JGPMainPageViewController::shuffle(JGPButtonViewController& panel) {
    // The scratch view is reset before dealing so marks left from the last throw are gone on the
    // new lid.
    if (seeDice_) return;
    auto& cup = *circularProgressView_;
    cup.scratchView()->reset();
    cup.shuffle(&panel);
    seeButtonView(true);
    seeButton_->setUserInteractionEnabled(true);
    seeButton_->setHidden(false);
    cup.scrapingOpenAndOneKeyShuffle(true);
}

void JGPMainPageViewController::cleanDiceRecordInfo(JGPButtonViewController&) {
    auto& cup = *circularProgressView_;
    // The record list is cleared only when the cup holds a record and the list exists. A fresh
    // throw is then dealt with the peek button hidden and the cup closed to touches.
    if (cup.diceRecord() && diceRecordViewController_) diceRecordViewController_->clearAllRecord();
    cup.shuffle(nullptr);
    seeButtonView(false);
    cup.setUserInteractionEnabled(false);
    if (playMode() == JGPDicePlayModeScrapingOpenOneKeyShuffle) {
        cup.scrapingOpenAndOneKeyShuffle(false);
    }
}

void JGPMainPageViewController::resetImage(JGPButtonViewController&) {
    if (!seeDice_) circularProgressView_->shuffle(nullptr);
}

// The open button stays locked from the start of a long shuffle until endShuffle unlocks it, so an
// open cannot begin mid-shuffle.
void JGPMainPageViewController::longShuffle(JGPButtonViewController& panel) {
    seeButtonView(true);
    seeButton_->setUserInteractionEnabled(true);
    circularProgressView_->longShuffle(&panel);
    JGPBgmPlayer::sharedInstance()->playClick();
    setPanelButtonLocked(Panel::kOpenButtonTag, true);
}

void JGPMainPageViewController::endShuffle(JGPButtonViewController& panel) {
    circularProgressView_->endShuffle(&panel);
    setPanelButtonLocked(Panel::kOpenButtonTag, false);
}

void JGPMainPageViewController::longPressButtonOpen(JGPButtonViewController& panel) {
    circularProgressView_->longPress(&panel);
    // The hint goes on whichever of the mode-3 or mode-4 labels the layout has. While peeking, the
    // one-key shuffle button is locked on both press and release.
    kit::LabelPtr hint = panelLabel(Panel::kHintLabelTagMode3);
    if (!hint) hint = panelLabel(Panel::kHintLabelTagMode4);
    if (hint) hint->setText(kTextOpening);
    if (seeDice_) setPanelButtonLocked(Panel::kOneKeyShuffleButtonTag, true);
}

void JGPMainPageViewController::endPressButtonOpen(JGPButtonViewController& panel) {
    circularProgressView_->endPress(&panel);
    kit::LabelPtr hint = panelLabel(Panel::kHintLabelTagMode3);
    if (!hint) hint = panelLabel(Panel::kHintLabelTagMode4);
    if (hint) hint->setText("");
    if (seeDice_) setPanelButtonLocked(Panel::kOneKeyShuffleButtonTag, true);
}

// ---- The cup's messages ----

void JGPMainPageViewController::shuffleDice(JGPCircularProgressView& cup) {
    cup.setUserInteractionEnabled(true);
    seeButtonView(false);
    hideCamera(true);
}

// The panel leaves shake-ready and restart-ready states, and seeDice_ is cleared so shakes and
// shuffles work again.
void JGPMainPageViewController::gameOver(JGPCircularProgressView& cup) {
    if (buttonViewController_) {
        buttonViewController_->setShakeShuffle(false);
        buttonViewController_->setRestartPlay(true);
    }
    seeDice_ = false;
    cup.setUserInteractionEnabled(false);
    hideCamera(false);
    seeButtonView(false);
}

void JGPMainPageViewController::resetButton(JGPCircularProgressView& cup) {
    const auto keep = self();
    if (buttonViewController_) {
        buttonViewController_->setRestartPlay(true);
        buttonViewController_->reset();
    }
    // The panel is reset in every case, but only an opened cup records the throw and runs the
    // post-open steps.
    if (!cup.open()) return;
    recordOpenedThrow();
    afterOpening();
}

void JGPMainPageViewController::startScratchView() {
    if (buttonViewController_) buttonViewController_->lockButton();
    // The mode-2 layout is tried first, then mode 1, chosen by which hint label exists.
    if (auto hint = panelLabel(Panel::kHintLabelTagMode2)) {
        hint->setHidden(false);
        hint->setTextColor(kit::colorWithHexString(kHintColor));
        hint->setFont(kit::Font::systemFont(Panel::kLabelFontSize));
        seeButtonView(false);
        hint->setText(kTextOpening);
        if (auto label = panelLabel(Panel::kShuffleLabelTagMode2)) label->setHidden(true);
    } else if (auto hint = panelLabel(Panel::kHintLabelTagMode1)) {
        if (auto play = panelButton(Panel::kPlayButtonTagMode1)) play->setSelected(true);
        if (seeButton_) seeButton_->setHidden(true);
        if (seeLable_) seeLable_->setHidden(true);
        hint->setText(kTextOpening);
        hint->setTextColor(kit::colorWithHexString(kHintColor));
    }
}

// This ends the same way as resetButton, but records and runs the post-open steps with no open
// check.
void JGPMainPageViewController::endScratchView() {
    const auto keep = self();
    seeDice_ = false;
    if (auto hint = panelLabel(Panel::kHintLabelTagMode2)) {
        hint->setText(Panel::kTextOpened);
        hint->setTextColor(kit::colorWithHexString(kHintColor));
    }
    recordOpenedThrow();
    if (buttonViewController_) {
        buttonViewController_->setRestartPlay(true);
        buttonViewController_->reset();
    }
    afterOpening();
}

void JGPMainPageViewController::recordOpenedThrow() {
    std::shared_ptr<JGPDiceRecordInfo> record = circularProgressView_->diceRecord();
    // With no record nothing is stored. Otherwise the record is shown in the list, if there is
    // one, and added to the record manager.
    if (!record) return;
    if (diceRecordViewController_) diceRecordViewController_->displayOneRecord(record);
    JGPDiceRecordManager::sharedInstance()->addNewRecord(record);
}

void JGPMainPageViewController::afterOpening() {
    hideCamera(false);
    // When the cup reports music to play, the five-of-a-kind show starts and the screen's touches
    // stay off until the show gives them back.
    if (!circularProgressView_->checkPlayMusic()) return;
    expressionOfBaoZi();
    view()->setUserInteractionEnabled(false);
}
