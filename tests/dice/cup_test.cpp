// The dice cup: its tree, its throws and lids per play mode, the ring's timings, the order of what
// it tells its delegate, the spinner, the whole-cup turn, and that a released cup is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "dice/JGPCircularProgressView.h"
#include "dice_fixture.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"

namespace {

using kit::Point;
using Events = std::vector<std::string>;

class RecordingCupDelegate : public JGPCircularProgressViewDelegate {
  public:
    Events events;
    std::function<void()> onShuffle;
    void refreshDice(JGPCircularProgressView&) override { events.push_back("refreshDice"); }
    void resetButton(JGPCircularProgressView&) override { events.push_back("resetButton"); }
    void gameOver(JGPCircularProgressView& cup) override {
        events.push_back(cup.open() ? "gameOver (open)" : "gameOver");
    }
    void shuffleDice(JGPCircularProgressView&) override {
        events.push_back("shuffleDice");
        if (onShuffle) onShuffle();
    }
    void startScratchView() override { events.push_back("startScratchView"); }
    void endScratchView() override { events.push_back("endScratchView"); }
};

// The cup of a 375 × 667 screen at (50, 35), 275 points wide, in a window; its card spans window
// points (55, 40) to (320, 305).
class CupTest : public dicetest::DiceFixture {
  protected:
    void SetUp() override {
        DiceFixture::SetUp();
        cup = JGPCircularProgressView::make({50, 35, 275, 275});
        cup->setDelegate(delegate);
        showInWindow(cup);
    }

    double ringEnd() const {
        return std::static_pointer_cast<const kit::ShapeLayer>(cup->arcLayer()->presentationLayer())
            ->strokeEnd();
    }
    std::shared_ptr<const kit::KeyframeAnimation> spin() const {
        if (!cup->windowsImageView()) return nullptr;
        return std::dynamic_pointer_cast<const kit::KeyframeAnimation>(
            cup->windowsImageView()->layer()->animationForKey(
                JGPCircularProgressView::kWindAnimateKey));
    }
    // The spin phase running now: "ease-in 0.5 x1", "linear 0.15 forever", "ease-out 0.5 x1", or
    // "none".
    std::string spinPhase() const {
        auto a = spin();
        if (!a) return "none";
        std::string timing = a->timingFunction() == kit::TimingFunction::easeIn()    ? "ease-in"
                             : a->timingFunction() == kit::TimingFunction::easeOut() ? "ease-out"
                             : a->timingFunction() == kit::TimingFunction::linear()  ? "linear"
                                                                                      : "other";
        std::ostringstream out;
        out << timing << " " << a->duration() << " "
            << (std::isinf(a->repeatCount()) ? std::string("forever")
                                              : "x" + std::to_string(int(a->repeatCount())));
        return out.str();
    }
    void modeThree() {
        cup->setScrapOpenAndOneKeyShuffle(true);
        cup->showWindows();
        cup->longPressOpenAndOneKeyShuffle();
    }
    size_t count(const std::string& file) const {
        const auto played = audio->playedFiles();
        return std::count(played.begin(), played.end(), sound(file));
    }

    std::shared_ptr<JGPCircularProgressView> cup;
    std::shared_ptr<RecordingCupDelegate> delegate = std::make_shared<RecordingCupDelegate>();
};

TEST_F(CupTest, BuildsItsTreeAndPlaysInModeFourUntilAModeIsChosen) {
    EXPECT_EQ(cup->layer()->sublayers().front(), cup->arcLayer());
    EXPECT_EQ(cup->arcLayer()->lineWidth(), 12.5);
    EXPECT_EQ(cup->arcLayer()->strokeEnd(), 1);
    EXPECT_EQ(cup->arcLayer()->strokeColor(), kit::Color::white());
    ASSERT_EQ(cup->subviews().size(), 3u);
    EXPECT_EQ(cup->subviews()[0], cup->centetImageView());
    EXPECT_EQ(cup->subviews()[1], cup->jgpDiceView());
    EXPECT_EQ(cup->subviews()[2], cup->scratchView());
    EXPECT_EQ(cup->scratchView()->frame(), kit::Rect(5, 5, 265, 265));
    EXPECT_EQ(cup->scratchView()->layer()->cornerRadius(), 132.5);
    EXPECT_TRUE(cup->scratchView()->clipsToBounds());
    EXPECT_EQ(cup->diceView()->frame(), kit::Rect(7, 7, 261, 261));
    EXPECT_FALSE(cup->diceView()->superview());

    EXPECT_EQ(cup->scratchView()->tag(), JGPDicePlayModeLongPressOpenShakeShuffle);
    EXPECT_FALSE(cup->scratchView()->isUserInteractionEnabled());
    EXPECT_EQ(cup->surfaceImage(), kit::Image::named("cover"));
    EXPECT_EQ(cup->diceRecord()->diceList().size(), 5u);  // the first-launch dice count
    ASSERT_TRUE(cup->diceImage());
    EXPECT_EQ(cup->diceImage()->pixelWidth(), 522);  // the dice view at the screen's scale
    EXPECT_EQ(cup->scratchView()->image(), cup->diceImage());
    EXPECT_EQ(cup->jgpDiceView()->image(), cup->diceImage());
    EXPECT_TRUE(delegate->events.empty());  // the first throw is dealt before there is a delegate

    useScreen({320, 480}, 2);
    EXPECT_EQ(JGPCircularProgressView::make({65, 10, 190, 190})->arcLayer()->lineWidth(), 7.5);
}

TEST_F(CupTest, EarlyReleaseRunsTheRingBackAtTwiceTheSpeedAndItStaysEmpty) {
    cup->longPress();
    EXPECT_EQ(cup->arcLayer()->strokeColor(), kit::colorWithHexString("ff8a66"));
    EXPECT_EQ(count("click.mp3"), 1u);
    advance(0.2);
    EXPECT_NEAR(ringEnd(), 0.2, 1e-6);
    advance(0.2);
    cup->endPress();
    EXPECT_EQ(cup->layerType(), 1);
    EXPECT_NEAR(ringEnd(), 0.4, 1e-6);
    advance(0.1);
    EXPECT_NEAR(ringEnd(), 0.2, 1e-6);
    advance(0.1);
    EXPECT_NEAR(ringEnd(), 0, 1e-6);
    advance(2);
    EXPECT_NEAR(ringEnd(), 0, 1e-6);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(cup->open());
    EXPECT_FALSE(cup->scratchView()->isOpen());
    EXPECT_EQ(cup->arcLayer()->strokeColor(), kit::colorWithHexString("ff8a66"));  // unseen

    cup->longPress();  // fills from empty again
    advance(0.5);
    EXPECT_NEAR(ringEnd(), 0.5, 1e-6);
}

TEST_F(CupTest, FullHoldOpensTheThrowAndReportsGameOverThenResetButton) {
    modeThree();
    cup->longPress();
    advance(0.999);
    EXPECT_TRUE(delegate->events.empty());
    advance(0.001);
    EXPECT_EQ(delegate->events, (Events{"gameOver (open)", "resetButton"}));
    EXPECT_TRUE(cup->open());
    EXPECT_TRUE(cup->scratchView()->isOpen());
    EXPECT_FALSE(cup->scratchView()->surfaceImage());  // the lid is gone
    EXPECT_EQ(count("open.wav"), 1u);
    EXPECT_EQ(cup->arcLayer()->strokeColor(), kit::Color::white());
    advance(0.1);
    EXPECT_EQ(ringEnd(), 1);  // full and white again
    EXPECT_TRUE(cup->windowsBackgroundImageView()->isHidden());
    EXPECT_TRUE(cup->windowsImageView()->isHidden());
    EXPECT_TRUE(cup->windowsTop()->isHidden());
}

TEST_F(CupTest, ScratchOpeningReportsEndScratchThenGameOverAndNeverResetButton) {
    cup->scrapingOpenAndOneKeyShuffle(false);  // before the one-key shuffle: locked dice, no strokes
    const kit::ImagePtr locked = cup->surfaceImage();
    EXPECT_EQ(cup->scratchView()->tag(), JGPDicePlayModeScrapingOpenOneKeyShuffle);
    EXPECT_FALSE(cup->scratchView()->isUserInteractionEnabled());
    stroke({{60, 45}, {315, 300}});
    EXPECT_TRUE(delegate->events.empty());

    cup->scrapingOpenAndOneKeyShuffle(true);  // the hand: strokes are taken
    EXPECT_NE(cup->surfaceImage(), locked);
    EXPECT_NE(cup->surfaceImage(), kit::Image::named("cover"));
    EXPECT_TRUE(cup->scratchView()->isUserInteractionEnabled());
    stroke({{60, 45}, {315, 300}});
    EXPECT_EQ(delegate->events, (Events{"startScratchView", "endScratchView", "gameOver (open)"}));
    EXPECT_TRUE(cup->open());
    EXPECT_EQ(count("open.wav"), 1u);
}

TEST_F(CupTest, ShuffleTellsTheDelegateFirstThenDealsUnderAFreshLid) {
    cup->scrapingOpenAndOneKeyShuffle(true);
    stroke({{60, 45}, {150, 150}});  // half scratched
    cup->scratchView()->setAlpha(0.7);  // a peek
    const auto oldRecord = cup->diceRecord();
    const auto oldLid = cup->surfaceImage();
    bool untouchedWhenTold = false;
    delegate->onShuffle = [&] {
        untouchedWhenTold = cup->diceRecord() == oldRecord && !cup->scratchView()->path().isEmpty();
    };
    delegate->events.clear();

    cup->shuffle();
    EXPECT_EQ(delegate->events, Events{"shuffleDice"});
    EXPECT_TRUE(untouchedWhenTold);
    EXPECT_NE(cup->diceRecord(), oldRecord);
    EXPECT_TRUE(cup->scratchView()->path().isEmpty());
    EXPECT_TRUE(cup->scratchView()->shapeLayer()->isEmpty());
    EXPECT_EQ(cup->scratchView()->alpha(), 1.0);
    EXPECT_NE(cup->surfaceImage(), oldLid);
    EXPECT_EQ(cup->scratchView()->tag(), JGPDicePlayModeScrapingOpenOneKeyShuffle);
    EXPECT_TRUE(cup->scratchView()->isUserInteractionEnabled());
}

TEST_F(CupTest, DiceCountsAreKeptWithinOneToSix) {
    const auto lid = cup->surfaceImage();
    cup->generateTheDice(2);  // a change of the setting: new dice at once, nothing else
    EXPECT_EQ(cup->diceRecord()->diceList().size(), 2u);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(cup->surfaceImage(), lid);

    struct Case {
        const char* file;  // the settings file as a damaged one may read
        size_t dice;
    };
    const Case cases[] = {{"0", 5},     {"abc", 5}, {"-4", 1}, {"6", 6},
                          {"7", 6},     {"99999", 6}, {"3", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(settings()->filePathFor(AppConfigurationManager::kSettingKeyDiceNum))
            << c.file;
        cup->shuffle();
        ASSERT_EQ(cup->diceRecord()->diceList().size(), c.dice);
        EXPECT_EQ(cup->diceView()->subviews().size(), c.dice + 1);
        for (const auto& die : cup->diceRecord()->diceList()) {
            EXPECT_GE(die->point(), 1);
            EXPECT_LE(die->point(), 6);
        }
    }
}

TEST_F(CupTest, SpinnerIsBuiltOnceInModeThreeAndRemovedInTheOthers) {
    modeThree();
    for (int i = 0; i < 5; ++i) cup->shuffle();
    size_t containers = 0;
    for (const auto& v : cup->subviews()) containers += v->tag() == 100;
    EXPECT_EQ(containers, 1u);
    EXPECT_EQ(cup->subviews().back(), cup->windowsTop());
    EXPECT_EQ(cup->windowsTop()->tag(), 101);
    EXPECT_EQ(cup->windowsTop()->frame(), kit::Rect(94.5, 94.5, 86, 86));
    EXPECT_FALSE(cup->windowsTop()->isHidden());
    EXPECT_EQ(cup->windowsImageView()->superview(), cup->windowsBackgroundImageView());

    cup->setScrapOpenAndOneKeyShuffle(false);
    cup->showWindows();
    EXPECT_FALSE(cup->viewWithTag(100));
    cup->longPressOpenAndScrapingOpen();
    EXPECT_TRUE(cup->windowsTop()->isHidden());

    useScreen({320, 480}, 2);
    auto small = JGPCircularProgressView::make({65, 10, 190, 190});
    small->setScrapOpenAndOneKeyShuffle(true);
    small->showWindows();
    EXPECT_EQ(small->windowsTop()->frame(), kit::Rect(60, 60, 70, 70));
    EXPECT_EQ(small->viewWithTag(100)->frame(), kit::Rect(52, 52, 86, 86));
}

TEST_F(CupTest, HeldSpinnerSpeedsUpSpinsAndSlowsToRest) {
    modeThree();
    cup->longShuffle();
    settle();
    EXPECT_EQ(kit::playedSystemSounds(), std::vector<int>{4095});
    EXPECT_EQ(cup->windowsBackgroundImageView()->image(), kit::Image::named("wine_bg"));
    EXPECT_EQ(spinPhase(), "ease-in 0.5 x1");
    advance(0.5);
    EXPECT_EQ(spinPhase(), "linear 0.15 forever");
    advance(1.5);
    EXPECT_EQ(spinPhase(), "linear 0.15 forever");
    cup->endShuffle();
    EXPECT_EQ(spinPhase(), "ease-out 0.5 x1");
    EXPECT_EQ(cup->windowsBackgroundImageView()->image(), kit::Image::named("wine_bg_gray"));
    advance(0.5);
    EXPECT_EQ(spinPhase(), "none");  // at rest
}

TEST_F(CupTest, EarlyReleaseEndsInTheSlowingTurnAndTheEndlessSpinNeverStarts) {
    modeThree();
    cup->longShuffle();
    settle();
    advance(0.3);
    cup->endShuffle();
    EXPECT_EQ(spinPhase(), "ease-out 0.5 x1");
    advance(0.25);  // the wait wakes meanwhile and finds the spin stopped
    EXPECT_EQ(spinPhase(), "ease-out 0.5 x1");
    advance(1);
    EXPECT_EQ(spinPhase(), "none");

    // A release before the speeding-up step has reached the main queue.
    cup->longShuffle();
    cup->endShuffle();
    settle();
    EXPECT_EQ(spinPhase(), "ease-out 0.5 x1");
    advance(2);
    EXPECT_EQ(spinPhase(), "none");
    EXPECT_FALSE(cup->shouldWindGo());
}

TEST_F(CupTest, WholeCupTurnsOnceAndEndsWhereItBegan) {
    cup->rotateDices(11.8);
    auto turn = cup->layer()->animationForKey(JGPCircularProgressView::kRotateAnimationKey);
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->duration(), 11.8);
    advance(5.9);
    EXPECT_NEAR(cup->layer()->presentationLayer()->transform().rotation, M_PI, 1e-6);
    advance(5.9);
    EXPECT_FALSE(cup->layer()->animationForKey(JGPCircularProgressView::kRotateAnimationKey));
    EXPECT_TRUE(cup->layer()->presentationLayer()->transform().isIdentity());
}

TEST_F(CupTest, ReleasedCupIsReachedByNothingItStarted) {
    modeThree();
    cup->longPress();
    cup->longShuffle();
    cup->rotateDices(11.8);
    settle();
    advance(0.2);
    std::weak_ptr<JGPCircularProgressView> weak = cup;
    cup->removeFromSuperview();
    cup.reset();
    EXPECT_TRUE(weak.expired());
    advance(20);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(count("open.wav"), 0u);
    EXPECT_EQ(kit::RunLoop::main().nextTimerDeadline(), kit::RunLoop::kNever);
}

}  // namespace
