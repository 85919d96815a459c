// The red-envelope menu: reached from the home menu, its bar, its two game buttons, and every
// picture the menu and the game name.
#include <gtest/gtest.h>

#include "dice/JGPSettingDictNumTableViewCell.h"
#include "dice/JGPSettingViewController.h"
#include "game_fixture.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/image_view.h"
#include "kit/ui/navigation_bar.h"

namespace {

using MenuTest = retest::GameFixture;

// Two controllers sit on the stack after opening: the one the menu was pushed from and the menu
// itself, so the back tap further down must bring the count to one.
TEST_F(MenuTest, HomeMenuEntryPushesTheMenuWithItsBar) {
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(delegate_->nav()->viewControllers().size(), 2u);
    EXPECT_FALSE(delegate_->nav()->isNavigationBarHidden());

    auto item = menu->navigationItem();
    // dynamic_pointer_cast gives null when the title view is any other kind of view, and the
    // ASSERT stops the test before that null is used.
    auto title = std::dynamic_pointer_cast<kit::ImageView>(item->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->image(), kit::Image::named("wplrk_logo"));
    EXPECT_FALSE(item->hidesBackButton());
    ASSERT_TRUE(item->leftBarButtonItem());
    ASSERT_TRUE(item->rightBarButtonItem());
    // These compare pointers: each bar item must carry the very button the menu exposes, the back
    // button on the left and the setting button on the right.
    EXPECT_EQ(item->leftBarButtonItem()->customView(), menu->backButton());
    EXPECT_EQ(item->rightBarButtonItem()->customView(), menu->settingButton());
    for (const auto& [button, image] :
         {std::pair{menu->backButton(), "red_bag_back"}, {menu->settingButton(), "wplrk_setting"}}) {
        // Both buttons are 50 × 50 and differ only in their normal-state picture; the inner
        // parentheses keep the braced size from splitting the macro's arguments.
        EXPECT_EQ(button->bounds().size, (kit::Size{50, 50}));
        EXPECT_EQ(button->imageForState(kit::ControlState::Normal), kit::Image::named(image));
    }

    // Back pops the menu at once, without animation.
    menu->backButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    // This is read straight after the send with no advance, so the pop has to finish inside the
    // tap.
    EXPECT_EQ(delegate_->nav()->viewControllers().size(), 1u);
}

TEST_F(MenuTest, EachGameButtonPushesANewGameAtOnce) {
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    // The order is single, double, then single again, so after each game is left the menu must
    // still push a fresh game on the next tap.
    for (bool single : {true, false, true}) {
        SCOPED_TRACE(single);
        const kit::ButtonPtr& button = single ? menu->singleGameButton() : menu->doubleGameButton();
        button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        auto game = std::dynamic_pointer_cast<JGPPlayGameViewController>(top());
        ASSERT_TRUE(game);
        EXPECT_EQ(game->singlePlay(), single);
        EXPECT_EQ(game->nibName(), std::optional<std::string>("JGPPlayGameViewController"));
        // Three controllers are on the stack: the one under the menu, the menu, and the game.
        EXPECT_EQ(delegate_->nav()->viewControllers().size(), 3u);
        // Leaving with a null sender pops the game, and the menu must be on top again before the
        // next round.
        game->actionBack(nullptr);
        EXPECT_EQ(top(), menu);
    }
}

TEST_F(MenuTest, SettingsOpenTheRedEnvelopeVariantAndTheNextGameReadsThem) {
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    menu->settingButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    auto first = menu->settingViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->settingType(), JGPSettingTypeRedEnvelope);
    EXPECT_EQ(delegate_->nav()->presentedViewController(), first);
    // Lets the panel's slide finish before the menu opens another one.
    advance(JGPSettingViewController::kSlideDuration);

    // A second opening dismisses the first panel; the new one shows what the store holds.
    AppConfigurationManager::sharedInstance()->saveGameTime("60秒");
    menu->redEnvelopeSetting(nullptr);
    auto second = menu->settingViewController();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    // The first panel no longer has a presenter, so opening again dismissed it.
    EXPECT_FALSE(first->presentingViewController());
    EXPECT_EQ(delegate_->nav()->presentedViewController(), second);
    advance(JGPSettingViewController::kSlideDuration);
    auto cell = [&](long row) {
        return std::dynamic_pointer_cast<JGPSettingDictNumTableViewCell>(
            second->settingTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
    };
    ASSERT_TRUE(cell(0));
    ASSERT_TRUE(cell(1));
    EXPECT_EQ(cell(0)->countLabel()->text(), "慢");
    EXPECT_EQ(cell(1)->countLabel()->text(), "60秒");
    // Two steps up from the slowest speed; the game opened further down reads the result as speed
    // 3.
    cell(0)->valueChange(+1);
    cell(0)->valueChange(+1);
    second->actionClose(nullptr);
    advance(JGPSettingViewController::kSlideDuration);
    EXPECT_FALSE(delegate_->nav()->presentedViewController());

    menu->singleGameButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    auto game = std::dynamic_pointer_cast<JGPPlayGameViewController>(top());
    ASSERT_TRUE(game);
    EXPECT_EQ(game->speed(), 3);
    // The time of 60 comes from the text saved before the second panel opened.
    EXPECT_EQ(game->time(), 60);
}

TEST_F(MenuTest, GameButtonsStandBelowTheMiddleOnEveryScreen) {
    const kit::Size screens[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}, {768, 1024}};
    for (const kit::Size& size : screens) {
        SCOPED_TRACE(size.height);
        // Each screen gets a fresh application and services, so the menu is built for the size
        // just configured.
        kit::Application::shared().reset();
        resetServices();
        kit::Screen::main().configure(size, 2, kit::UserInterfaceIdiom::Phone);
        auto menu = openMenu();
        ASSERT_TRUE(menu);
        const kit::Rect single = menu->singleGameButton()->frame();
        const kit::Rect twin = menu->doubleGameButton()->frame();
        EXPECT_EQ(single.size, (kit::Size{260, 80}));
        EXPECT_DOUBLE_EQ(single.midX(), size.width / 2);
        // The single button's top must lie below (height − 64) / 2 − 80; on 320 × 568 that is 504
        // / 2 − 80 = 172.
        EXPECT_GT(single.minY(), (size.height - 64) / 2 - 80);
        // The double button starts at or below the single one's bottom edge and ends inside the
        // menu view.
        EXPECT_GE(twin.minY(), single.maxY());
        EXPECT_LE(twin.maxY(), menu->view()->bounds().height());
    }
}

TEST_F(MenuTest, EveryPictureOfTheMenuAndTheGameResolves) {
    const char* names[] = {"wplrk_logo", "red_bag_back", "red_bag_back_press", "wplrk_setting",
                           "redenvelope_bg", "redenvelope_single", "redenvelope_single_press",
                           "redenvelope_double", "redenvelope_double_press",
                           "redenvelope_play_single", "redenvelope_play_double", "start", "go_on",
                           "again", "quit", "pause", "yellow_bag", "red_bg", "bomb_yellow",
                           "bomb_red", "bomb_white_1", "bomb_white_2", "bomb_black_1",
                           "bomb_black_2"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        kit::ImagePtr image = kit::Image::named(name);
        // An ASSERT inside the loop ends the whole test at the first name that does not resolve,
        // so the later names go unchecked.
        ASSERT_TRUE(image);
        EXPECT_GT(image->size().width, 0);
    }
}

}  // namespace
