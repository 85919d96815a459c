/*
 * Carries out the game screen's view work: it builds the headers, clocks, pause button and
 * overlay, turns taps into scores through JGPPlayGameState, and applies the envelope placing,
 * moving, clock and after-game reset that the state's loops hand back. Calls that may come from
 * any thread post their work to the main queue with the screen held weakly, so a block that
 * outlives the screen does nothing. The state is made on the first call to state() and paused in
 * the destructor. redEnvelopeArray_ lists every rising view in order of making; movePass moves
 * them and drops each one that has gone above its area's top.
 */
#include "redenvelope/JGPPlayGameViewController.h"

#include <cstdio>
#include <numbers>

#include "app/AppConfigurationManager.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/layer_transform.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"
#include "ui/FrameExtension.h"

namespace {

// Side numbers, passed to JGPCountView::make as the play type and to the count view's boom call.
constexpr int kSingleSide = 0;
constexpr int kDoubleSide = 1;
constexpr double kBackButtonSize = 50;
constexpr double kPauseButtonSize = 50;
constexpr kit::Size kOverlayButtonSize{106, 134};
constexpr kit::Size kClockSize{60, 23};
constexpr double kClockFontSize = 14;
constexpr double kResultLineHeight = 50;
constexpr double kResultGapBelow = 50;   // between the start button and the lower result line
constexpr double kResultGapAbove = 90;   // from the upper result line to the start button's top
// Vertical scale of a header's progress bar; makeCountView also compares against kOneSideBarScale
// to choose changeFrame(0) for one player and changeFrame(1) for two.
constexpr double kOneSideBarScale = 20;
constexpr double kTwoSidesBarScale = 7;
constexpr int kLeadFontSize = 18;
constexpr int kScoreFontSize = 40;
constexpr const char* kLeadColor = "FFFFFF";
constexpr const char* kScoreColor = "FFB902";

// The main screen's bounds, not this view's; only placeRedEnvelope's one-player case reads
// view()->bounds().
kit::Rect screenBounds() {
    return kit::Screen::main().bounds();
}

// The first snprintf only measures and the second writes; the extra byte lets the terminator land
// in the string's own end slot, e.g. format("00:%ld", 42L) measures 5 and yields "00:42".
std::string format(const char* pattern, auto... args) {
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

}  // namespace

std::shared_ptr<JGPPlayGameViewController> JGPPlayGameViewController::make() {
    return kit::make<JGPPlayGameViewController>();
}

JGPPlayGameViewController::JGPPlayGameViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string(kNibName)) {
    // Every construction calls this; per its declaration only the first call registers the nib.
    registerJGPPlayGameViewControllerNib();
}

JGPPlayGameViewController::~JGPPlayGameViewController() {
    // Whatever the way out, the loops of this screen end now.
    if (state_) state_->pause();
}

// Made on first use with a weak handle to this screen, so the state never keeps the screen alive.
JGPPlayGameState& JGPPlayGameViewController::state() {
    if (!state_) {
        state_ = std::make_shared<JGPPlayGameState>(sharedAs<JGPPlayGameViewController>());
    }
    return *state_;
}

// ---- Rules and texts ----

std::string JGPPlayGameViewController::gameTimeText(long seconds) {
    // 7 gives "00:07" and 42 gives "00:42"; the pattern only pads to two digits.
    return seconds <= 9 ? format("00:0%ld", seconds) : format("00:%ld", seconds);
}

// With W = 320 the left edges are 5, 85, 165 and 245; each view is W/4 - 10 = 70 wide, leaving 5
// points on each side of its quarter.
double JGPPlayGameViewController::columnX(long column) {
    const double width = screenBounds().width();
    switch (column) {
        case 1:
            return 5;
        case 2:
            return width / 4 + 5;
        case 3:
            return width / 2 + 5;
        default:
            return 3 * width / 4 + 5;
    }
}

// Any value other than 1, 2 or 3 is treated as column 4 and maps to 3, as columnX treats it.
long JGPPlayGameViewController::partnerColumn(long column) {
    switch (column) {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 4;
        default:
            return 3;
    }
}

int64_t JGPPlayGameViewController::timeForSetting(const std::string& gameTime) {
    return gameTime == "30秒" ? 30 : 60;
}

int JGPPlayGameViewController::speedForSetting(const std::string& gameSpeed) {
    if (gameSpeed == "慢") return 1;
    if (gameSpeed == "中") return 2;
    return 3;
}

// The score is cast to long to match %ld. For score 7 and lowerOfTwo false the middle part is
// "<font size=40 color='#FFB902'>  7  </font>".
std::string JGPPlayGameViewController::resultMarkup(int64_t score, bool lowerOfTwo) {
    const std::string lead =
        format("<font size=%d color='#%s'>%s</font>", kLeadFontSize, kLeadColor, "抢到");
    const std::string number =
        format(lowerOfTwo ? "<font size=%d color='#%s'> %ld  </font>"
                          : "<font size=%d color='#%s'>  %ld  </font>",
               kScoreFontSize, kScoreColor, static_cast<long>(score));
    const std::string tail =
        format("<font size=%d color='#%s'>%s</font>", kLeadFontSize, kLeadColor, "个红包");
    return lead + number + tail;
}

// ---- Set-up ----

void JGPPlayGameViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);

    // The length and speed are read only here; resetAfterGame does not read them again.
    auto settings = AppConfigurationManager::sharedInstance();
    state().setUp(timeForSetting(settings->gameTime()), speedForSetting(settings->gameSpeed()));

    const kit::Rect screen = screenBounds();
    alphaView_ = kit::View::make(screen);
    alphaView_->setBackgroundColor(kit::Color::black());
    alphaView_->setAlpha(0.5);
    // Index 200 puts the overlay in front of the nib's views; later views are inserted below it or
    // added above it.
    view()->insertSubview(alphaView_, kOverlayIndex);

    // A back button in the hidden bar: never seen.
    auto back = kit::Button::make(kit::ButtonType::Custom);
    back->setTitle("返回");
    FrameExtension::setWidth(*back, kBackButtonSize);
    FrameExtension::setHeight(*back, kBackButtonSize);
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    back->addTarget(kit::ControlEvent::TouchUpInside,
                    [weakSelf](kit::Control& sender, kit::ControlEvent) {
                        if (auto self = weakSelf.lock()) self->actionBack(&sender);
                    });
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(back));

    // singlePlay_ is read here, so it must be set before the view loads; the constraint's constant
    // is 0 for one player and H/2 for two.
    if (singlePlay_) {
        if (auto c = constraint()) c->setConstant(0);
        if (doubleView_) doubleView_->setHidden(true);
        showGameView(0);
    } else {
        if (auto c = constraint()) c->setConstant(screen.height() / 2);
        showGameView(1);
    }
    // Posted work follows showGameView's, so the first envelope or bomb is placed after the game
    // views are built, and the overlay's first showing comes after both.
    newNextRedEnvelope();
    showAlphaView(true);
    setNeedsStatusBarAppearanceUpdate();
}

void JGPPlayGameViewController::showGameView(int type) {
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    kit::dispatch::main().async([weakSelf, type] {
        if (auto self = weakSelf.lock()) self->applyGameView(type);
    });
}

void JGPPlayGameViewController::showAlphaView(bool show) {
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    kit::dispatch::main().async([weakSelf, show] {
        if (auto self = weakSelf.lock()) self->applyAlphaView(show);
    });
}

std::shared_ptr<JGPCountView> JGPPlayGameViewController::makeCountView(
    const kit::Rect& frame, int playType, double barScale, const char* progressColor,
    const char* trackColor) {
    auto header = JGPCountView::make(frame, playType);
    // The bar scale picks the frame layout, so a header made with kOneSideBarScale is the
    // one-player layout.
    header->changeFrame(barScale == kOneSideBarScale ? 0 : 1);
    // Only the y axis is scaled, making the bar thicker without widening it.
    header->progressView()->setLayerTransform(kit::LayerTransform::makeScale(1, barScale));
    header->progressView()->setProgressTintColor(kit::colorWithHexString(progressColor));
    header->progressView()->setTrackTintColor(kit::colorWithHexString(trackColor));
    return header;
}

kit::LabelPtr JGPPlayGameViewController::makeClockLabel(const kit::Rect& frame,
                                                        const kit::Color& color) {
    auto label = kit::Label::make(frame);
    label->setText(gameTimeText(0));
    label->setTextColor(color);
    label->setFont(kit::Font::systemFont(kClockFontSize));
    return label;
}

void JGPPlayGameViewController::makePauseButton() {
    const kit::Rect screen = screenBounds();
    pauseButton_ = kit::Button::make(
        kit::ButtonType::Custom,
        {0, screen.height() - kPauseButtonSize, kPauseButtonSize, kPauseButtonSize});
    pauseButton_->setImage(kit::Image::named("pause"), kit::ControlState::Normal);
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    pauseButton_->addTarget(kit::ControlEvent::TouchUpInside,
                            [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                if (auto self = weakSelf.lock()) self->stopGame(&sender);
                            });
    view()->insertSubviewBelow(pauseButton_, alphaView_);
}

void JGPPlayGameViewController::applyGameView(int type) {
    const kit::Rect screen = screenBounds();
    const double width = screen.width();
    const double height = screen.height();
    // Bottom-right corner of the screen; with W = 320 and H = 568 the clock sits at (260, 543).
    const kit::Rect clockFrame{width - kClockSize.width, height - 25, kClockSize.width,
                               kClockSize.height};
    // Every view is made only while its pointer is null, so a later call from resetAfterGame
    // reuses what exists.
    if (type == 0) {
        gameViewType_ = 0;
        if (!singleCountView_) {
            singleCountView_ = makeCountView({0, 0, width, kHeaderHeight}, kSingleSide,
                                             kOneSideBarScale, "#FFBB00", "#424242");
            view()->insertSubviewBelow(singleCountView_, alphaView_);
            makePauseButton();
        }
        if (!singleGameTime_) {
            singleGameTime_ = makeClockLabel(clockFrame, kit::Color::white());
            // In the one-player layout the clock lives inside singleView_, which is why
            // resetAfterGame spares it.
            singleView_->addSubview(singleGameTime_);
        }
        return;
    }

    gameViewType_ = 1;
    if (!singleCountView_) {
        // In the two-player layout the lower header starts at H/2, and the upper one ends there,
        // turned half a turn to face the other player.
        singleCountView_ = makeCountView({0, height / 2, width, kHeaderHeight}, kSingleSide,
                                         kTwoSidesBarScale, "#FFBB00", "#424242");
        singleView_->setClipsToBounds(true);
        view()->insertSubviewBelow(singleCountView_, alphaView_);
    }
    if (!doubleCountView_) {
        doubleCountView_ = makeCountView({0, height / 2 - kHeaderHeight, width, kHeaderHeight},
                                         kDoubleSide, kTwoSidesBarScale, "#FF5F01", "#CCCCCC");
        doubleCountView_->gameScore()->setTextColor(kit::Color::black());
        doubleCountView_->setLayerTransform(kit::LayerTransform::makeRotation(std::numbers::pi));
        doubleView_->setClipsToBounds(true);
        view()->insertSubviewBelow(doubleCountView_, alphaView_);
    }
    // The pause button is made here with the first clock label and in the one-player path with the
    // first header; either order of the two paths makes exactly one.
    if (!singleGameTime_) {
        makePauseButton();
        singleGameTime_ = makeClockLabel(clockFrame, kit::Color::white());
        view()->addSubview(singleGameTime_);
    }
    if (!doubleGameTime_) {
        // The upper player's clock sits in the main view's top-left corner, turned half a turn.
        doubleGameTime_ = makeClockLabel({{0, 0}, kClockSize}, kit::Color::black());
        doubleGameTime_->setLayerTransform(kit::LayerTransform::makeRotation(std::numbers::pi));
        view()->addSubview(doubleGameTime_);
        doubleView_->setLayerTransform(kit::LayerTransform::makeRotation(std::numbers::pi));
    }
    // Each two-player build sets both clocks back to 00:00.
    singleGameTime_->setText(gameTimeText(0));
    doubleGameTime_->setText(gameTimeText(0));
}

kit::ButtonPtr JGPPlayGameViewController::makeOverlayButton(
    const kit::Rect& frame, const char* image,
    void (JGPPlayGameViewController::*action)(kit::Control*)) {
    auto button = kit::Button::make(kit::ButtonType::Custom, frame);
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [weakSelf, action](kit::Control& sender, kit::ControlEvent) {
                          // The action is called through the member pointer only while the screen
                          // still exists.
                          if (auto self = weakSelf.lock()) ((*self).*action)(&sender);
                      });
    view()->addSubview(button);
    return button;
}

void JGPPlayGameViewController::applyAlphaView(bool show) {
    // Hiding also hides any result lines, so a new game starts with a bare screen.
    if (!show) {
        for (const kit::ViewPtr& v : std::initializer_list<kit::ViewPtr>{
                 singleLable_, doubleLable_, alphaView_, startButton_, endButton_}) {
            if (v) v->setHidden(true);
        }
        return;
    }
    // The first showing only makes the buttons: the overlay was never hidden, and no game has
    // ended yet, so no result lines are needed.
    if (!startButton_) {
        const kit::Rect screen = screenBounds();
        const double top = screen.height() / 2 - kOverlayButtonSize.height / 2;
        startButton_ = makeOverlayButton({{screen.width() / 2 - 116, top}, kOverlayButtonSize},
                                         "start", &JGPPlayGameViewController::startGame);
        endButton_ = makeOverlayButton({{screen.width() / 2 + 10, top}, kOverlayButtonSize},
                                       "quit", &JGPPlayGameViewController::actionBack);
        return;
    }
    alphaView_->setHidden(false);
    startButton_->setHidden(false);
    endButton_->setHidden(false);
    // gameOver is on after end() and off after setUp or pause, so a pause shows the overlay
    // without result lines.
    if (state().gameOver()) showResultLines();
}

// With H = 568 the start button's top is 217 and its bottom 351, so the lower line sits at y = 401
// and the upper one at 127. Both lines are made once and then only refilled.
void JGPPlayGameViewController::showResultLines() {
    const double width = screenBounds().width();
    const double buttonTop = FrameExtension::y(*startButton_);
    if (!singleLable_) {
        singleLable_ = kit::RichLabel::make(
            {0, buttonTop + FrameExtension::height(*startButton_) + kResultGapBelow, width,
             kResultLineHeight});
        view()->addSubview(singleLable_);
    }
    singleLable_->setHidden(false);
    singleLable_->setText(resultMarkup(state().singleScore(), gameViewType_ != 0));
    singleLable_->setTextAlignment(kit::TextAlignment::Center);
    if (gameViewType_ == 0) return;

    if (!doubleLable_) {
        doubleLable_ = kit::RichLabel::make(
            {0, buttonTop - kResultGapAbove, width, kResultLineHeight});
        view()->addSubview(doubleLable_);
    }
    doubleLable_->setHidden(false);
    doubleLable_->setLayerTransform(kit::LayerTransform::makeRotation(std::numbers::pi));
    doubleLable_->setText(resultMarkup(state().doubleScore(), false));
    doubleLable_->setTextAlignment(kit::TextAlignment::Center);
}

// ---- The course of the game ----

void JGPPlayGameViewController::startGame(kit::Control*) {
    // The overlay is hidden on the main queue, while the loops start at once on background
    // threads.
    showAlphaView(false);
    state().start();
}

void JGPPlayGameViewController::stopGame(kit::Control*) {
    // pause() is false when no game runs, for instance after an end, so a tap then leaves the
    // overlay and button image as they are.
    if (!state().pause()) return;
    showAlphaView(true);
    if (startButton_) startButton_->setImage(kit::Image::named("go_on"), kit::ControlState::Normal);
}

bool JGPPlayGameViewController::endGame(kit::Control*) {
    return state().end();
}

// Runs on the main queue after end() has posted the overlay with the result lines.
void JGPPlayGameViewController::resetAfterGame() {
    for (const kit::ViewPtr& area : {singleView_, doubleView_}) {
        if (!area) continue;
        // A copy, because removing views changes the area's subview list while it is walked.
        const std::vector<kit::ViewPtr> subviews = area->subviews();
        for (const kit::ViewPtr& subview : subviews) {
            // The one-player clock is a subview of singleView_ and must stay.
            if (subview != singleGameTime_) subview->removeFromSuperview();
        }
    }
    if (startButton_) startButton_->setImage(kit::Image::named("again"), kit::ControlState::Normal);
    if (singleCountView_) singleCountView_->restart();
    if (doubleCountView_) doubleCountView_->restart();
    state().resetScores();
    if (singlePlay_) {
        if (singleCountView_) singleCountView_->score("0");
        if (auto c = constraint()) c->setConstant(0);
        if (doubleView_) doubleView_->setHidden(true);
        showGameView(0);
    } else {
        if (singleCountView_) singleCountView_->score("0");
        if (doubleCountView_) doubleCountView_->score("0");
        if (auto c = constraint()) c->setConstant(screenBounds().height() / 2);
        showGameView(1);
    }
}

void JGPPlayGameViewController::actionBack(kit::Control*) {
    // The run ends before the screen is popped, so no loop posts work for a screen that is
    // leaving.
    state().leave();
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        nav->popViewController(false);
    }
}

void JGPPlayGameViewController::clickRedEnvelope(kit::Button* sender) {
    if (!sender) return;
    const int tag = sender->tag();
    // The tag is the view kind set by makeRedEnvelope; no count means no game runs, and the button
    // then stays on screen.
    const std::optional<int64_t> count = state().tap(tag);
    if (!count) return;
    // Progress toward the limit: 25 envelopes give 25 / 100 = 0.25.
    const float progress = static_cast<float>(*count) / JGPPlayGameState::kScoreLimit;
    switch (tag) {
        case JGPRedEnvelopeGameTypeSingleEnvelope:
            singleCountView_->score(std::to_string(*count));
            singleCountView_->setProgress(progress);
            break;
        case JGPRedEnvelopeGameTypeDoubleEnvelope:
            if (doubleCountView_) {
                doubleCountView_->score(std::to_string(*count));
                doubleCountView_->setProgress(progress);
            }
            break;
        case JGPRedEnvelopeGameTypeSingleBomb:
            singleCountView_->boom(kSingleSide, *count);
            break;
        // The only kind left is the double side's bomb.
        default:
            if (doubleCountView_) doubleCountView_->boom(kDoubleSide, *count);
            break;
    }
    sender->removeFromSuperview();
}

// ---- Spawning, moving and the clock ----

void JGPPlayGameViewController::newNextRedEnvelope() {
    // These three only forward; the state takes its lock and posts view work back through the
    // private methods below, which it may reach as a friend.
    state().newNextRedEnvelope();
}

void JGPPlayGameViewController::showRedEvelope(long column, bool boom) {
    state().showRedEvelope(column, boom);
}

void JGPPlayGameViewController::moveView() {
    state().moveView();
}

void JGPPlayGameViewController::gameTime(long seconds) {
    std::weak_ptr<JGPPlayGameViewController> weakSelf = sharedAs<JGPPlayGameViewController>();
    kit::dispatch::main().async([weakSelf, seconds] {
        if (auto self = weakSelf.lock()) self->showGameTime(seconds);
    });
}

void JGPPlayGameViewController::showGameTime(long seconds) {
    const std::string text = gameTimeText(seconds);
    if (singleGameTime_) singleGameTime_->setText(text);
    // The upper clock is updated only in two-player play.
    if (!singlePlay_ && doubleGameTime_) doubleGameTime_->setText(text);
}

std::shared_ptr<JGPRedEnvelopeView> JGPPlayGameViewController::makeRedEnvelope(long column,
                                                                                double top,
                                                                                int gameType) {
    const double width = screenBounds().width();
    auto envelope = JGPRedEnvelopeView::make({columnX(column), top, width / 4 - 10, width / 4});
    envelope->setDelegate(sharedAs<JGPPlayGameViewController>());
    envelope->setGameType(gameType);
    // The tag carries the view kind so clickRedEnvelope can tell side and kind from the button
    // alone.
    envelope->button()->setTag(gameType);
    redEnvelopeArray_.push_back(envelope);
    return envelope;
}

void JGPPlayGameViewController::placeRedEnvelope(long column, bool boom) {
    if (singlePlay_) {
        // One player: the view starts at this view's bottom edge, its height as the top. With W =
        // 320 a column 2 view is at x = 85, 70 wide and 80 high.
        singleView_->addSubview(makeRedEnvelope(
            column, view()->bounds().height(),
            boom ? JGPRedEnvelopeGameTypeSingleBomb : JGPRedEnvelopeGameTypeSingleEnvelope));
        return;
    }
    // Two players: both views of a pair start at H/2, the upper one in the partner column of the
    // turned area.
    const double top = screenBounds().height() / 2;
    singleView_->addSubview(makeRedEnvelope(
        column, top,
        boom ? JGPRedEnvelopeGameTypeSingleBomb : JGPRedEnvelopeGameTypeSingleEnvelope));
    doubleView_->addSubview(makeRedEnvelope(
        partnerColumn(column), top,
        boom ? JGPRedEnvelopeGameTypeDoubleBomb : JGPRedEnvelopeGameTypeDoubleEnvelope));
}

void JGPPlayGameViewController::movePassesOfRun(uint64_t generation) {
    // takeMovePasses answers 0 for an ended run, so a pass posted before a pause or end moves
    // nothing.
    if (int passes = state().takeMovePasses(generation); passes > 0) movePass(passes);
}

void JGPPlayGameViewController::movePass(int passes) {
    // Coalesced passes are applied as one move: three waiting passes move each view by three steps
    // at once.
    const long step = JGPPlayGameState::stepForSpeed(state().speed()) * passes;
    size_t kept = 0;
    for (size_t i = 0; i < redEnvelopeArray_.size(); ++i) {
        const std::shared_ptr<JGPRedEnvelopeView>& envelope = redEnvelopeArray_[i];
        const kit::Rect frame = envelope->frame();
        // A view is kept while its top is below minus its height; with a height of 80 it goes once
        // y reaches -80, its bottom at the area's top.
        if (frame.minY() > -frame.height()) {
            envelope->move(step);
            // Survivors are packed to the front in their order, and the resize drops the tail of
            // removed ones.
            if (kept != i) redEnvelopeArray_[kept] = envelope;
            ++kept;
        } else {
            envelope->removeFromSuperview();
        }
    }
    redEnvelopeArray_.resize(kept);
}
