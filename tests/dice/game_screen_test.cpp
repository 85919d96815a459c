// The dice game screen: its layout, the round in each of the four play modes along the state
// table (hint texts, locks, records), the camera pull-cord, the settings it reacts to, and the
// five-of-a-kind show on the virtual clock, also when the screen closes in the middle of it.
#include <gtest/gtest.h>

#include <cmath>

#include "dice/JGPButtonViewController.h"
#include "dice/JGPMainPageViewController.h"
#include "dice/JGPSettingDictNumTableViewCell.h"
#include "dice_screen_fixture.h"
#include "kit/foundation/bundle.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/screen.h"

namespace {

using Screen = JGPMainPageViewController;
using Panel = JGPButtonViewController;

enum class Act {
    Play,
    Shake,
    HoldOneKey,
    ReleaseOneKey,
    TapOneKey,
    PeekDown,
    PeekUp,
    PressOpen,
    WaitForRing,
    Scratch,
};

class GameScreenTest : public dicetest::DiceScreenTest {
  protected:
    // Dice that are never five of a kind: every five draws in a row differ.
    void SetUp() override {
        DiceScreenTest::SetUp();
        useDice({0, 1, 2, 3, 4, 5});
    }

    // Every die drawn from now on, in turn: value v gives the point v % 6 + 1.
    static void useDice(std::vector<uint32_t> values) {
        kit::setRandomSourceForTesting(std::make_shared<kit::ScriptedRandomSource>(values));
    }

    // The mode's two settings, then the dice game entered from the home menu.
    std::shared_ptr<Screen> enter(int mode) {
        auto store = AppConfigurationManager::sharedInstance();
        store->saveOneKeyState(mode == 2 || mode == 3);
        store->saveScratchState(mode == 1 || mode == 2);
        tap(home()->diceButton());
        screen_ = std::dynamic_pointer_cast<Screen>(nav()->topViewController());
        return screen_;
    }

    kit::ButtonPtr button(int tag) const {
        return screen_->buttonViewController()->buttonWithTag(tag);
    }
    kit::ButtonPtr playButton() const {
        for (int tag : {Panel::kPlayButtonTagOneKey, Panel::kPlayButtonTagMode4,
                        Panel::kPlayButtonTagMode1}) {
            if (auto found = button(tag)) return found;
        }
        return nullptr;
    }
    std::string hint() const {
        for (int tag : {Panel::kHintLabelTagMode1, Panel::kHintLabelTagMode2,
                        Panel::kHintLabelTagMode3, Panel::kHintLabelTagMode4}) {
            if (auto label = screen_->buttonViewController()->labelWithTag(tag)) {
                return label->text();
            }
        }
        return "(no hint)";
    }
    static size_t records() {
        return JGPDiceRecordManager::sharedInstance()->recordInfoList().size();
    }

    // A finger held on a view's middle, and its lift.
    void press(const kit::ViewPtr& view) {
        held_ = view->convertPointTo(view->bounds().center(), nullptr);
        kit::Application::shared().handleTouch(heldId_, kit::TouchPhase::Began, held_);
        settle();
    }
    void release() {
        kit::Application::shared().handleTouch(heldId_++, kit::TouchPhase::Ended, held_);
        settle();
    }
    void shake() {
        kit::Application::shared().sendShake();
        settle();
    }
    // A stroke across the cup's cover from near its top-left to near its bottom-right corner.
    void scratch() {
        auto card = screen_->circularProgressView()->scratchView();
        const kit::Size size = card->bounds().size;
        auto at = [&](double f) {
            return card->convertPointTo({size.width * f, size.height * f}, nullptr);
        };
        kit::Application& application = kit::Application::shared();
        application.handleTouch(heldId_, kit::TouchPhase::Began, at(0.1));
        for (double f = 0.2; f < 0.95; f += 0.1) {
            application.handleTouch(heldId_, kit::TouchPhase::Moved, at(f));
        }
        application.handleTouch(heldId_++, kit::TouchPhase::Ended, at(0.9));
        settle();
    }

    void act(Act action) {
        switch (action) {
            case Act::Play:
                return tap(playButton());
            case Act::Shake:
                return shake();
            case Act::HoldOneKey:
                return press(button(Panel::kOneKeyShuffleButtonTag));
            case Act::ReleaseOneKey:
                return release();
            case Act::TapOneKey:
                return tap(button(Panel::kOneKeyShuffleButtonTag));
            case Act::PeekDown:
                return press(screen_->seeButton());
            case Act::PeekUp:
                return release();
            case Act::PressOpen:
                return press(button(Panel::kOpenButtonTag));
            case Act::WaitForRing:
                return advance(JGPCircularProgressView::kRingFillDuration);
            case Act::Scratch:
                return scratch();
        }
    }

    // Plays mode 3 up to the opening: start, hold and let go of the one-key button, hold open.
    void openInModeThree() {
        for (Act a :
             {Act::Play, Act::HoldOneKey, Act::ReleaseOneKey, Act::PressOpen, Act::WaitForRing}) {
            act(a);
        }
        release();
    }

    std::shared_ptr<Screen> screen_;
    kit::Point held_;
    int64_t heldId_ = 100;
};

TEST_F(GameScreenTest, PlateAndCupSitAsTheScreenHeightAsks) {
    struct Case {
        kit::Size screen;
        kit::Rect plate, cup;
    };
    const Case cases[] = {
        {{320, 480}, {64, 9, 192, 192}, {65, 10, 190, 190}},
        {{375, 667}, {46, 31, 283, 283}, {50, 35, 275, 275}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.height);
        kit::Application::shared().reset();
        kit::Screen::main().configure(c.screen, 2, kit::UserInterfaceIdiom::Phone);
        app_ = launchToHomeMenu();
        auto screen = enter(3);
        EXPECT_EQ(screen->plateView()->frame(), c.plate);
        EXPECT_EQ(screen->circularProgressView()->frame(), c.cup);
        EXPECT_EQ(screen->diceRecordViewController()->view()->frame().height(), 90);
        EXPECT_EQ(screen->diceRecordViewController()->view()->frame().maxY(),
                  screen->view()->bounds().height());
        EXPECT_EQ(screen->seeButton()->frame(), (kit::Rect{5, 5, 70, 70}));
        EXPECT_TRUE(screen->seeButton()->isHidden());
        EXPECT_TRUE(screen->cameraImageView()->isHidden());
        EXPECT_TRUE(screen->musicBangImageView()->isHidden());
    }
}

TEST_F(GameScreenTest, EachModePlaysARoundAlongTheStateTable) {
    struct Step {
        Act act;
        const char* hint;
        size_t records;
    };
    struct Case {
        int mode;
        std::vector<Step> steps;
        const char* waitingHint;
    };
    const Case cases[] = {
        {3,
         {{Act::Play, "开始洗牌", 0},
          {Act::HoldOneKey, "开始洗牌", 0},
          {Act::ReleaseOneKey, "洗牌完毕，点击左上角瞄牌", 0},
          {Act::PeekDown, "正在瞄牌", 0},
          {Act::PeekUp, "", 0},
          {Act::PressOpen, "正在开牌", 0},
          {Act::WaitForRing, "已开牌", 1}},
         "开始洗牌"},
        {4,
         {{Act::Shake, "点击按钮，开始玩耍", 0},  // before the start: ignored
          {Act::Play, "请摇晃手机，进行洗牌", 0},
          {Act::Shake, "洗牌完毕，点击左上角看牌", 0},
          {Act::PeekDown, "洗牌完毕，点击左上角看牌", 0},
          {Act::PeekUp, "洗牌完毕，点击左上角看牌", 0},
          {Act::PressOpen, "正在开牌", 0},
          {Act::WaitForRing, "已开牌", 1},
          {Act::Shake, "已开牌", 1}},  // after the opening: ignored
         "请摇晃手机，进行洗牌"},
        {1,
         {{Act::Play, "摇晃手机，进行洗牌", 0},
          {Act::Shake, "洗牌完毕，请用手指刮开骰盅", 0},
          {Act::Scratch, "已开牌", 1}},
         "摇晃手机，进行洗牌"},
        {2,
         {{Act::Play, "开始洗牌", 0},
          {Act::Scratch, "开始洗牌", 0},  // the locked cover takes no strokes
          {Act::TapOneKey, "洗牌完毕，请用手指刮开骰盅", 0},
          {Act::Scratch, "已开牌", 1}},
         "开始洗牌"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        JGPDiceRecordManager::sharedInstance()->clearRecord();
        nav()->popToRootViewController(false);
        auto screen = enter(c.mode);
        EXPECT_EQ(screen->playMode(), c.mode);
        EXPECT_EQ(hint(), "点击按钮，开始玩耍");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            act(c.steps[i].act);
            EXPECT_EQ(hint(), c.steps[i].hint);
            EXPECT_EQ(records(), c.steps[i].records);
        }
        if (heldId_ % 2) release();

        // Opened: the throw is on the strip and first in the history; the cup takes no input,
        // the peek button is gone, the pull-cord drops in and the panel offers one more round.
        const auto& cup = screen->circularProgressView();
        EXPECT_EQ(JGPDiceRecordManager::sharedInstance()->recordInfoList().front(),
                  cup->diceRecord());
        EXPECT_EQ(screen->diceRecordViewController()->recordInfoList().front(), cup->diceRecord());
        EXPECT_TRUE(cup->scratchView()->isOpen());
        if (c.mode >= 3) {
            EXPECT_FALSE(cup->isUserInteractionEnabled());
        }
        EXPECT_TRUE(screen->seeButton()->isHidden());
        EXPECT_FALSE(screen->cameraImageView()->isHidden());
        auto label = screen->buttonViewController()->labelWithTag(
            c.mode >= 3
                ? Panel::kShuffleLabelTagLongPress
                : (c.mode == 2 ? Panel::kShuffleLabelTagMode2 : Panel::kShuffleLabelTagMode1));
        EXPECT_EQ(label->text(), Panel::kTextOneMore);

        // The next start clears the strip and lifts the cord; the history keeps the throw.
        act(Act::Play);
        advance(0.5);
        EXPECT_EQ(hint(), c.waitingHint);
        EXPECT_TRUE(screen->diceRecordViewController()->recordInfoList().empty());
        EXPECT_TRUE(screen->cameraImageView()->isHidden());
        EXPECT_EQ(records(), 1u);
    }
}

TEST_F(GameScreenTest, ModeThreeRecordsTheThrowDealtAtTheStartAndKeepsOneKeyLockedAfterAPeek) {
    enter(3);
    for (Act a : {Act::Play, Act::HoldOneKey, Act::ReleaseOneKey}) act(a);
    const auto dealt = screen_->circularProgressView()->diceRecord();
    act(Act::PeekDown);
    act(Act::PeekUp);
    act(Act::PressOpen);
    advance(0.4);
    release();  // too early: the ring runs back, nothing opens
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(Panel::isLocked(*button(Panel::kOneKeyShuffleButtonTag)));
    act(Act::PressOpen);
    advance(JGPCircularProgressView::kRingFillDuration);
    release();
    ASSERT_EQ(records(), 1u);
    EXPECT_EQ(JGPDiceRecordManager::sharedInstance()->recordInfoList().front(), dealt);

    // No second opening without a new start: the rebuilt panel's open button is locked.
    EXPECT_TRUE(Panel::isLocked(*button(Panel::kOpenButtonTag)));
    EXPECT_FALSE(screen_->circularProgressView()->isUserInteractionEnabled());
}

TEST_F(GameScreenTest, ModeOneShakesAgainUntilAPeek) {
    enter(1);
    act(Act::Play);
    act(Act::Shake);
    // A shake after the first stroke deals a new throw under a fresh cover.
    auto card = screen_->circularProgressView()->scratchView();
    const kit::Point corner = card->convertPointTo({20, 20}, nullptr);
    kit::Application::shared().handleTouch(7, kit::TouchPhase::Began, corner);
    kit::Application::shared().handleTouch(7, kit::TouchPhase::Ended, corner);
    EXPECT_EQ(hint(), "正在开牌");
    auto before = screen_->circularProgressView()->diceRecord();
    shake();
    EXPECT_NE(screen_->circularProgressView()->diceRecord(), before);

    // After a peek, shaking does nothing for the rest of the round.
    act(Act::PeekDown);
    act(Act::PeekUp);
    before = screen_->circularProgressView()->diceRecord();
    shake();
    EXPECT_EQ(screen_->circularProgressView()->diceRecord(), before);
}

TEST_F(GameScreenTest, SettingsChangesRebuildTheModeOrRedrawTheDice) {
    auto store = AppConfigurationManager::sharedInstance();
    enter(3);
    openInModeThree();
    const auto shown = screen_->diceRecordViewController()->recordInfoList();

    screen_->showSetting();
    auto panel = screen_->settingViewController();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->settingType(), JGPSettingTypeDice);
    advance(JGPSettingViewController::kSlideDuration);

    // Scratching on: a new panel of mode 2; the strip keeps the last opened throw.
    const auto oldPanel = screen_->buttonViewController();
    auto scratchRow = std::dynamic_pointer_cast<JGPSettingTableViewCell>(
        panel->settingTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(2, 0)));
    tap(scratchRow->switchButton());
    EXPECT_NE(screen_->buttonViewController(), oldPanel);
    EXPECT_EQ(screen_->playMode(), 2);
    EXPECT_EQ(hint(), "点击按钮，开始玩耍");
    EXPECT_FALSE(screen_->circularProgressView()->scratchView()->isUserInteractionEnabled());
    EXPECT_EQ(screen_->diceRecordViewController()->recordInfoList(), shown);

    // The dice count redraws the throw at once, in the middle of a round.
    tapAt({10, 300});  // the mask: the panel slides out
    advance(JGPSettingViewController::kSlideDuration);
    act(Act::Play);
    act(Act::TapOneKey);
    screen_->showSetting();
    advance(JGPSettingViewController::kSlideDuration);
    auto count = std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(
        screen_->settingViewController()->settingTableView()->cellForRowAtIndexPath(
            kit::IndexPath::forRow(3, 0)));
    count->actionPlus(nullptr);
    EXPECT_EQ(store->diceCount(), 6);
    EXPECT_EQ(screen_->circularProgressView()->diceRecord()->diceList().size(), 6u);
    EXPECT_EQ(hint(), "洗牌完毕，请用手指刮开骰盅");
}

TEST_F(GameScreenTest, CameraCordDropsAfterAnOpeningAndStretchesWhenPulled) {
    enter(3);
    openInModeThree();
    auto cord = screen_->cameraImageView();
    advance(0.65);
    EXPECT_FALSE(cord->isHidden());
    EXPECT_EQ(cord->frame().minY(), Screen::kCameraDroppedTop);

    // Pulling down 150 points stretches it to just under 200; letting go springs it back.
    const kit::Point start = cord->convertPointTo(cord->bounds().center(), nullptr);
    kit::Application& application = kit::Application::shared();
    application.handleTouch(50, kit::TouchPhase::Began, start);
    for (int dy = 10; dy <= 150; dy += 10) {
        application.handleTouch(50, kit::TouchPhase::Moved, {start.x, start.y + dy});
    }
    EXPECT_GE(cord->frame().height(), 190);
    EXPECT_LT(cord->frame().height(), Screen::kCameraMaxPull);
    application.handleTouch(50, kit::TouchPhase::Ended, {start.x, start.y + 150});
    advance(0.4);
    EXPECT_EQ(cord->frame().height(), Screen::kCameraHeight);

    // The completed pull opened the share screen over the window with a picture of the screen
    // (the cord left out); a tap on the cord meanwhile opens no second one.
    auto share = screen_->shareViewController();
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->isShown());
    EXPECT_EQ(share->view()->superview(), AppDelegate::current()->window());
    EXPECT_EQ(share->screenshot()->size(), screen_->view()->frame().size);
    EXPECT_FALSE(cord->isHidden());
    screen_->actionTapCamera(*cord->gestureRecognizers().back());
    EXPECT_EQ(screen_->shareViewController(), share);
    share->actionClose(nullptr);
    screen_->actionTapCamera(*cord->gestureRecognizers().back());
    EXPECT_NE(screen_->shareViewController(), share);
    screen_->shareViewController()->actionClose(nullptr);

    // The next throw lifts it out of sight.
    act(Act::Play);
    advance(0.4);
    EXPECT_TRUE(cord->isHidden());
}

// ---- The five-of-a-kind show ----

class BaoZiShowTest : public GameScreenTest {
  protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        useDice({2});  // every die shows three
        enter(3);
        openInModeThree();  // the show starts with the opening: t = 0
    }

    bool blocked() const {
        return !screen_->view()->isUserInteractionEnabled() && !screen_->backButton()->isEnabled();
    }
    bool played(const char* name) const {
        const auto files = audio->playedFiles();
        return std::find(files.begin(), files.end(), sound(name)) != files.end();
    }
    static std::string sound(const char* name) {
        return kit::Bundle::main().pathForResource(name, "").value_or(name);
    }
};

TEST_F(BaoZiShowTest, RunsFifteenSecondsWithTouchesAndTheBackButtonBlocked) {
    ASSERT_TRUE(screen_->isBaoZiShowRunning());
    EXPECT_TRUE(blocked());
    EXPECT_TRUE(screen_->settingButton()->isEnabled());
    EXPECT_FALSE(screen_->musicBangImageView()->isHidden());

    advance(0.4);
    EXPECT_TRUE(played("she.mp3"));
    advance(1.28 + 0.001);  // t = 1.68: the dice turn, the strip bounces
    auto turn = screen_->circularProgressView()->layer()->animationForKey(
        JGPCircularProgressView::kRotateAnimationKey);
    ASSERT_TRUE(turn);
    EXPECT_DOUBLE_EQ(turn->duration(), Screen::kBaoZiDuration);
    advance(0.3);
    EXPECT_GT(screen_->diceRecordViewController()->count(), 0);

    // A tap on the play button does nothing while the show runs.
    tap(playButton());
    EXPECT_EQ(hint(), "已开牌");
    EXPECT_EQ(screen_->diceRecordViewController()->recordInfoList().size(), 1u);

    advance(14.88 - 1.98 - 0.01);
    EXPECT_TRUE(blocked());
    advance(0.02);
    EXPECT_FALSE(screen_->isBaoZiShowRunning());
    EXPECT_FALSE(blocked());
    EXPECT_TRUE(screen_->musicBangImageView()->isHidden());
    tap(playButton());
    EXPECT_EQ(hint(), "开始洗牌");
}

TEST_F(BaoZiShowTest, TheSettingsPanelOpensOverTheShowWhichGoesOn) {
    advance(3);
    tap(screen_->settingButton());
    EXPECT_TRUE(screen_->settingViewController());
    EXPECT_EQ(nav()->presentedViewController(), screen_->settingViewController());
    advance(12);
    EXPECT_FALSE(screen_->isBaoZiShowRunning());
}

TEST_F(BaoZiShowTest, SoundOffSkipsTheSoundButNotTheShow) {
    nav()->popToRootViewController(false);
    AppConfigurationManager::sharedInstance()->saveSoundState(false);
    audio->reset();
    enter(3);
    openInModeThree();
    EXPECT_TRUE(screen_->isBaoZiShowRunning());
    advance(15);
    EXPECT_FALSE(played("she.mp3"));
    EXPECT_FALSE(screen_->isBaoZiShowRunning());
    EXPECT_FALSE(blocked());
}

TEST_F(BaoZiShowTest, AScreenThatClosesDuringTheShowHearsNothingMoreAndLeavesNoSound) {
    advance(2);  // past "she.mp3"
    ASSERT_TRUE(played("she.mp3"));
    std::weak_ptr<Screen> weak = screen_;
    screen_.reset();
    nav()->popViewController(false);
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(audio->playingFiles().empty());
    advance(15);

    // The home menu takes touches as before.
    tap(home()->settingButton());
    EXPECT_TRUE(home()->settingViewController());
    EXPECT_EQ(nav()->presentedViewController(), home()->settingViewController());
}

TEST_F(BaoZiShowTest, AClosedScreenStillHeldEndsItsShowAtOnce) {
    advance(2);
    auto held = screen_;
    nav()->popViewController(false);
    settle();
    EXPECT_FALSE(held->isBaoZiShowRunning());
    EXPECT_TRUE(audio->playingFiles().empty());
    EXPECT_TRUE(held->view()->isUserInteractionEnabled());
    EXPECT_TRUE(held->backButton()->isEnabled());
    EXPECT_TRUE(held->musicBangImageView()->isHidden());
    advance(15);
    EXPECT_FALSE(held->isBaoZiShowRunning());
}

TEST_F(BaoZiShowTest, AFiveOfAKindOpenedByScratchingStartsTheShowToo) {
    nav()->popToRootViewController(false);
    enter(2);
    for (Act a : {Act::Play, Act::TapOneKey, Act::Scratch}) act(a);
    EXPECT_EQ(records(), 2u);
    EXPECT_TRUE(screen_->isBaoZiShowRunning());
    EXPECT_TRUE(blocked());
}

}  // namespace
