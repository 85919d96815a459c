// The settings panel: how it opens and closes, its rows per variant, what the rows write and post,
// the dice count's limits (also from a damaged settings file), and the screens its entries push.
#include <gtest/gtest.h>

#include "app/PromptViewCreator.h"
#include "dice/JGPAboutUsViewController.h"
#include "dice/JGPHistoryViewController.h"
#include "dice/JGPSettingDictNumTableViewCell.h"
#include "dice/JGPSettingMoreTableViewCell.h"
#include "dice/JGPSettingTableViewCell.h"
#include "dice/JGPSettingViewController.h"
#include "dice_screen_fixture.h"
#include "kit/foundation/notification_center.h"
#include "kit/ui/screen.h"
#include "share/JGPShareAppViewController.h"

namespace {

using Panel = JGPSettingViewController;

class SettingsPanelTest : public dicetest::DiceScreenTest {
  protected:
    void TearDown() override {
        for (auto token : observers_)
            kit::NotificationCenter::defaultCenter().removeObserver(token);
        DiceScreenTest::TearDown();
    }

    // Opens the panel of `type` from the home menu as the three screens do, and lets it slide in.
    std::shared_ptr<Panel> open(int type) {
        held_ = Panel::presentFrom(*home(), held_, type);
        advance(Panel::kSlideDuration);
        return held_;
    }

    kit::TableViewCellPtr mainCell(const std::shared_ptr<Panel>& panel, long row) {
        return panel->settingTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
    }

    // Records every settings notification with the store's values at the moment it arrives.
    struct Heard {
        std::string name;
        const void* object;
        kit::Value userInfo;
        bool soundStored, oneKeyStored, scratchStored;
        int64_t diceStored;
    };
    void listen() {
        for (const char* name :
             {Panel::kSoundDidChangeNotification, Panel::kOneKeyDidChangeNotification,
              Panel::kScratchDidChangeNotification, Panel::kDiceNumDidChangeNotification}) {
            observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const kit::Notification& n) {
                    auto store = AppConfigurationManager::sharedInstance();
                    heard_.push_back({n.name, n.object, n.userInfo, store->fetchSoundState(),
                                      store->fetchOneKeyState(), store->fetchScratchState(),
                                      store->diceCount()});
                }));
        }
    }

    std::shared_ptr<Panel> held_;
    std::vector<kit::NotificationCenter::Token> observers_;
    std::vector<Heard> heard_;
};

TEST_F(SettingsPanelTest, HomeMenuOpensTheChooseVariantOverASnapshotAndSlidesItIn) {
    home()->settingButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    auto panel = std::dynamic_pointer_cast<Panel>(home()->settingViewController());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->settingType(), JGPSettingTypeChoose);
    EXPECT_EQ(nav()->presentedViewController(), panel);
    EXPECT_EQ(panel->view()->subviews().front(), panel->bgView());

    const double width = kit::Screen::main().bounds().width();
    // On screen the panel starts outside the right edge and slides in.
    EXPECT_EQ(panel->panelView()->layer()->presentationLayer()->frame().minX(), width);
    advance(0.15);  // half of the 0.3 s slide, on the ease-out curve (0, 0, 0.58, 1)
    EXPECT_NEAR(panel->maskButton()->layer()->presentationLayer()->opacity(), 0.7 * 0.6846432,
                1e-6);
    advance(Panel::kSlideDuration);
    EXPECT_EQ(panel->panelView()->layer()->presentationLayer()->frame().maxX(), width);
    EXPECT_DOUBLE_EQ(panel->maskButton()->layer()->presentationLayer()->opacity(),
                     Panel::kMaskAlpha);
    ASSERT_FALSE(pageViewEvents().empty());
    EXPECT_EQ(pageViewEvents().back(), "begin [JGPSettingViewController][]");
}

TEST_F(SettingsPanelTest, OpeningTwiceQuicklyLeavesOnePanel) {
    home()->settingButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    std::weak_ptr<kit::ViewController> first = home()->settingViewController();
    home()->settingButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    advance(1);

    auto second = std::dynamic_pointer_cast<Panel>(home()->settingViewController());
    ASSERT_TRUE(second);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(nav()->presentedViewController(), second);
    size_t panels = 0;
    for (const auto& view : window()->subviews()) {
        if (view->viewController() && std::dynamic_pointer_cast<Panel>(view->viewController())) {
            ++panels;
        }
    }
    EXPECT_EQ(panels, 1u);
    EXPECT_EQ(second->panelView()->frame().maxX(), kit::Screen::main().bounds().width());
}

TEST_F(SettingsPanelTest, EachVariantBuildsItsRows) {
    struct Case {
        int type;
        std::vector<std::string> mainTitles;
        size_t moreRows;
        bool secondListShown;
    };
    const Case cases[] = {
        {JGPSettingTypeChoose, {"分享应用", "关于我们"}, 0, false},
        {JGPSettingTypeDice, {"音效", "一键洗牌", "刮卡开牌", "骰子数量"}, 1, true},
        {JGPSettingTypeRedEnvelope, {"红包速度", "游戏时间"}, 0, false},
        {7, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto panel = open(c.type);
        std::vector<std::string> titles;
        for (const auto& info : panel->settingCellInfoList()) titles.push_back(info.title);
        EXPECT_EQ(titles, c.mainTitles);
        EXPECT_EQ(panel->moreCellInfoList().size(), c.moreRows);
        EXPECT_EQ(panel->settingTableView()->numberOfRowsInSection(0), long(titles.size()));
        EXPECT_EQ(!panel->moreTableView()->isHidden(), c.secondListShown);
        EXPECT_EQ(!panel->cellLine()->isHidden(), c.secondListShown);
        EXPECT_EQ(!panel->bottomCellLine()->isHidden(), c.secondListShown);
    }
    auto dice = open(JGPSettingTypeDice);
    EXPECT_TRUE(dice->moreTableView()->isUserInteractionEnabled());
    EXPECT_EQ(dice->constraint()->constant(), 10);
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPSettingTableViewCell>(mainCell(dice, 0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(mainCell(dice, 3)));
    auto choose = open(JGPSettingTypeChoose);
    EXPECT_TRUE(choose->settingTableView()->allowsSelection());
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPSettingMoreTableViewCell>(mainCell(choose, 1)));
}

TEST_F(SettingsPanelTest, SwitchesWriteTheStoreBeforeTheirNotification) {
    auto store = AppConfigurationManager::sharedInstance();
    auto panel = open(JGPSettingTypeDice);
    listen();
    const bool before[] = {store->fetchSoundState(), store->fetchOneKeyState(),
                           store->fetchScratchState()};
    for (long row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<JGPSettingTableViewCell>(mainCell(panel, row));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->switchButton()->isSelected(), before[row]);
        tap(cell->switchButton());
        EXPECT_EQ(cell->switchButton()->isSelected(), !before[row]);
    }
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[0].name, Panel::kSoundDidChangeNotification);
    EXPECT_EQ(heard_[0].soundStored, !before[0]);
    EXPECT_EQ(heard_[1].name, Panel::kOneKeyDidChangeNotification);
    EXPECT_EQ(heard_[1].oneKeyStored, !before[1]);
    EXPECT_EQ(heard_[2].name, Panel::kScratchDidChangeNotification);
    EXPECT_EQ(heard_[2].scratchStored, !before[2]);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard_[i].object, panel.get());
        EXPECT_EQ(heard_[i].userInfo[Panel::kStateKey], kit::Value(!before[i]));
    }
}

TEST_F(SettingsPanelTest, DiceCountStaysWithinOneToSixAndEveryTapIsStoredAndPosted) {
    struct Case {
        int64_t stored;  // what the settings file holds (outside 1...6: a damaged file)
        int64_t shown;
        int64_t step;
        int64_t after;
        const char* toast;
    };
    const Case cases[] = {
        {3, 3, +1, 4, nullptr},
        {6, 6, +1, 6, Panel::kDiceMostMessage},
        {1, 1, -1, 1, Panel::kDiceLeastMessage},
        {9, 6, -1, 5, nullptr},
        {9, 6, +1, 6, Panel::kDiceMostMessage},
        {-4, 1, +1, 2, nullptr},
        {0, 5, -1, 4, nullptr},
    };
    auto store = AppConfigurationManager::sharedInstance();
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store->saveDiceCount(c.stored);
        heard_.clear();
        auto panel = open(JGPSettingTypeDice);
        auto cell = std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(mainCell(panel, 3));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->countLabel()->text(), std::to_string(c.shown));

        cell->valueChange(c.step);
        EXPECT_EQ(cell->countLabel()->text(), std::to_string(c.after));
        EXPECT_EQ(store->diceCount(), c.after);
        ASSERT_EQ(heard_.size(), 1u);
        EXPECT_EQ(heard_[0].diceStored, c.after);
        EXPECT_EQ(heard_[0].userInfo[Panel::kDiceNumKey], kit::Value(c.after));
        EXPECT_EQ(labelsWithText(Panel::kDiceMostMessage).size(),
                  c.toast == Panel::kDiceMostMessage ? 1u : 0u);
        EXPECT_EQ(labelsWithText(Panel::kDiceLeastMessage).size(),
                  c.toast == Panel::kDiceLeastMessage ? 1u : 0u);
        advance(PromptViewCreator::kLowShownFor + PromptViewCreator::kFadeDuration);
    }
}

TEST_F(SettingsPanelTest, RedEnvelopeRowsStepTheSpeedAndSetTheTimeWithoutNotifying) {
    struct Case {
        long row;
        const char* stored;
        int64_t step;
        const char* shown;
    };
    const Case cases[] = {
        {0, "慢", +1, "中"},     {0, "中", +1, "快"},     {0, "快", +1, "快"},
        {0, "慢", -1, "慢"},     {0, "快", -1, "中"},     {0, "急", +1, "急"},
        {1, "30秒", +1, "60秒"}, {1, "60秒", +1, "60秒"}, {1, "60秒", -1, "30秒"},
        {1, "30秒", -1, "30秒"},
    };
    auto store = AppConfigurationManager::sharedInstance();
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " row " + std::to_string(c.row));
        if (c.row == 0)
            store->saveGameSpeed(c.stored);
        else
            store->saveGameTime(c.stored);
        auto panel = open(JGPSettingTypeRedEnvelope);
        auto cell =
            std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(mainCell(panel, c.row));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->countLabel()->text(), c.stored);
        EXPECT_EQ(cell->countLabel()->font().pointSize(),
                  JGPSettingDictNumTableViewCell::kTextValueFontSize);
        cell->valueChange(c.step);
        EXPECT_EQ(cell->countLabel()->text(), c.shown);
        EXPECT_EQ(c.row == 0 ? store->gameSpeed() : store->gameTime(), c.shown);
    }
    EXPECT_TRUE(heard_.empty());

    // A tap on a row beside its buttons changes nothing and leaves the panel where it is.
    store->saveGameSpeed("中");
    auto panel = open(JGPSettingTypeRedEnvelope);
    for (long row : {0L, 1L}) {
        SCOPED_TRACE(row);
        auto cell = std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(mainCell(panel, row));
        ASSERT_TRUE(cell);
        tap(cell->titleLabel());
        advance(Panel::kSlideDuration);
        EXPECT_EQ(nav()->presentedViewController(), panel);
        EXPECT_EQ(panel->panelView()->frame().maxX(), kit::Screen::main().bounds().width());
    }
    EXPECT_EQ(store->gameSpeed(), "中");
    EXPECT_EQ(store->gameTime(), "30秒");
}

TEST_F(SettingsPanelTest, EntriesSlideThePanelOutBeforeTheirScreenIsPushed) {
    struct Case {
        int type;
        bool secondList;
        long row;
        bool pushesHistory, pushesAbout, pushesShareApp;
    };
    const Case cases[] = {
        {JGPSettingTypeDice, true, 0, true, false, false},
        {JGPSettingTypeChoose, false, 1, false, true, false},
        {JGPSettingTypeChoose, false, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        nav()->popToRootViewController(false);
        auto panel = open(c.type);
        auto table = c.secondList ? panel->moreTableView() : panel->settingTableView();
        tap(table->cellForRowAtIndexPath(kit::IndexPath::forRow(c.row, 0)));
        EXPECT_EQ(nav()->presentedViewController(), panel);  // sliding out
        EXPECT_EQ(nav()->viewControllers().size(), 1u);
        advance(Panel::kSlideDuration);
        EXPECT_FALSE(nav()->presentedViewController());
        advance(kit::NavigationController::kTransitionDuration);
        const auto& top = nav()->topViewController();
        EXPECT_EQ(bool(std::dynamic_pointer_cast<JGPHistoryViewController>(top)), c.pushesHistory);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<JGPAboutUsViewController>(top)), c.pushesAbout);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<JGPShareAppViewController>(top)),
                  c.pushesShareApp);
    }
}

TEST_F(SettingsPanelTest, TouchingTheMaskClosesThePanelAndPushesNothing) {
    auto panel = open(JGPSettingTypeDice);
    tapAt({10, 300});
    advance(Panel::kSlideDuration + kit::NavigationController::kTransitionDuration);
    EXPECT_FALSE(nav()->presentedViewController());
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(panel->panelView()->frame().minX(), kit::Screen::main().bounds().width());
}

TEST_F(SettingsPanelTest, RowsWithoutADelegateOnlyFlipTheirOwnSwitch) {
    auto panel = open(JGPSettingTypeDice);
    auto store = AppConfigurationManager::sharedInstance();
    auto switchRow = std::dynamic_pointer_cast<JGPSettingTableViewCell>(mainCell(panel, 0));
    auto countRow = std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(mainCell(panel, 3));
    ASSERT_TRUE(switchRow);
    ASSERT_TRUE(countRow);
    switchRow->setDelegate(nullptr);
    countRow->setDelegate(nullptr);
    const bool sound = store->fetchSoundState();
    const int64_t dice = store->diceCount();

    switchRow->actionStateChanged(nullptr);
    countRow->actionPlus(nullptr);
    countRow->actionMinus(nullptr);
    countRow->actionMinus(nullptr);
    EXPECT_EQ(switchRow->switchButton()->isSelected(), !sound);
    EXPECT_EQ(store->fetchSoundState(), sound);
    EXPECT_EQ(countRow->countLabel()->text(), std::to_string(dice));
    EXPECT_EQ(store->diceCount(), dice);
}

}  // namespace
