// The home menu: its nib, the settings button, the entries on every screen size, and every image
// name the start-up screens use.
#include <gtest/gtest.h>

#include "app/AppEntries.h"
#include "app/JGPChooseViewController.h"
#include "content/JGPDinnerPartyViewController.h"
#include "dice/JGPMainPageViewController.h"
#include "app_fixture.h"
#include "kit/foundation/log.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/image_view.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/nib.h"
#include "kit/ui/window.h"

namespace {

// Adds two lookups over the launched app: the menu at the root of the stack, and the menu's entry
// buttons.
class HomeMenuTest : public apptest::AppFixture {
  protected:
    std::shared_ptr<JGPChooseViewController> menu(const AppDelegate& delegate) {
        // Null if the root of the stack is not the menu; each test asserts on the result before
        // using it.
        return std::dynamic_pointer_cast<JGPChooseViewController>(
            delegate.nav()->viewControllers().front());
    }

    // The entry buttons of the menu's view, top to bottom.
    static std::vector<kit::ButtonPtr> entries(const kit::ViewPtr& root) {
        // Only direct subviews that are buttons count, taken in subview order; deeper views are
        // not searched.
        std::vector<kit::ButtonPtr> buttons;
        for (const auto& sub : root->subviews()) {
            if (auto button = std::dynamic_pointer_cast<kit::Button>(sub))
                buttons.push_back(button);
        }
        return buttons;
    }
};

TEST_F(HomeMenuTest, ShowsTheBarWithTheSettingsButtonAndTheDiceButtonsPressedImage) {
    auto delegate = launchToHomeMenu();
    auto home = menu(*delegate);
    ASSERT_TRUE(home);
    // The bar stays visible on the menu, because the settings button lives in it.
    EXPECT_FALSE(delegate->nav()->isNavigationBarHidden());

    const kit::BarButtonItemPtr& right = home->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(right);
    // The right item's custom view is the very settings button the menu exposes.
    EXPECT_EQ(right->customView(), home->settingButton());
    ASSERT_TRUE(home->settingButton());
    EXPECT_EQ(home->settingButton()->bounds().size, (kit::Size{50, 50}));
    EXPECT_EQ(home->settingButton()->imageForState(kit::ControlState::Normal),
              kit::Image::named("index_setting"));
    // The settings button shows its pressed image for Selected, while the dice button uses
    // Highlighted.
    EXPECT_EQ(home->settingButton()->imageForState(kit::ControlState::Selected),
              kit::Image::named("index_setting_press"));

    ASSERT_TRUE(home->diceButton());
    EXPECT_EQ(home->diceButton()->imageForState(kit::ControlState::Normal),
              kit::Image::named("touzi_icon"));
    EXPECT_EQ(home->diceButton()->imageForState(kit::ControlState::Highlighted),
              kit::Image::named("touzi_icon_press"));
}

TEST_F(HomeMenuTest, NibIsRegisteredUnderTheClassName) {
    // Registers the nib explicitly, so the lookup that follows does not depend on what launch
    // registered.
    registerJGPChooseViewControllerNib();
    EXPECT_TRUE(kit::NibRegistry::shared().hasNib("JGPChooseViewController"));
    auto owner = kit::make<JGPChooseViewController>();
    kit::NibRegistry::Result loaded =
        kit::NibRegistry::shared().load("JGPChooseViewController", owner);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded.objects.size(), 1u);
    ASSERT_EQ(entries(loaded.objects.front()).size(), 3u);
    // The top entry is the same button the nib wires to the owner's dice outlet.
    EXPECT_EQ(entries(loaded.objects.front()).front(), owner->diceButton());
}

TEST_F(HomeMenuTest, EntriesFitBelowTheBarOnEveryScreen) {
    // Screen sizes from the smallest phone up to a pad size, all configured as the phone idiom at
    // scale 2.
    const kit::Size screens[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}, {768, 1024}};
    for (const kit::Size& screen : screens) {
        SCOPED_TRACE(screen.height);
        // Each size needs a fresh application and services, so the launch lays out against the
        // newly configured screen.
        kit::Application::shared().reset();
        resetServices();
        kit::Screen::main().configure(screen, 2, kit::UserInterfaceIdiom::Phone);
        auto delegate = launchToHomeMenu();
        kit::ViewPtr root = menu(*delegate)->view();

        // The opaque bar puts the menu below it.
        const kit::Rect inWindow = root->convertRectTo(root->bounds(), nullptr);
        // The view's top sits 64 points down in window terms and its bottom meets the screen's
        // bottom.
        EXPECT_EQ(inWindow.minY(), 64);
        EXPECT_EQ(inWindow.maxY(), screen.height);

        std::vector<kit::ButtonPtr> buttons = entries(root);
        ASSERT_EQ(buttons.size(), 3u);
        // Each entry must start at or below the previous one's bottom, so entries never overlap.
        // On a 320×480 screen the view is 480 − 64 = 416 tall, and three 110-point entries use 330
        // of it, leaving 86 points for gaps.
        double lastBottom = 0;
        for (const auto& button : buttons) {
            const kit::Rect f = button->frame();
            EXPECT_EQ(f.size, (kit::Size{280, 110}));
            EXPECT_GE(f.minY(), lastBottom);
            EXPECT_LE(f.maxY(), root->bounds().height());
            // EXPECT_DOUBLE_EQ is used because the centre may land on a half point.
            EXPECT_DOUBLE_EQ(f.midX(), screen.width / 2);
            lastBottom = f.maxY();
        }
    }
}

TEST_F(HomeMenuTest, DinnerEntryPushesTheListWithAnimation) {
    auto delegate = launchToHomeMenu();
    // The third entry opens the dinner list; at(2) throws if fewer than three entries are found.
    entries(menu(*delegate)->view()).at(2)->sendActionsForControlEvents(
        kit::ControlEvent::TouchUpInside);
    ASSERT_EQ(delegate->nav()->viewControllers().size(), 2u);
    auto list = delegate->nav()->topViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPDinnerPartyViewController>(list));
    // Right after the tap the list is still mid-transition; it reaches Appeared only once the full
    // transition duration has passed.
    EXPECT_EQ(list->appearanceState(), kit::AppearanceState::Appearing);
    advance(kit::NavigationController::kTransitionDuration);
    EXPECT_EQ(list->appearanceState(), kit::AppearanceState::Appeared);
}

TEST_F(HomeMenuTest, DiceEntryPushesTheDiceGameWithoutAnimation) {
    auto delegate = launchToHomeMenu();
    menu(*delegate)->diceButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    // The push is unanimated, so without any advance the stack already holds two screens and the
    // page view has begun.
    ASSERT_EQ(delegate->nav()->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPMainPageViewController>(
        delegate->nav()->topViewController()));
    const std::vector<std::string> events = pageViewEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "begin [JGPMainPageViewController][]");
}

// The core builds no feature's screen: with none connected, a launch goes straight on to the home
// menu, and each entry and the settings button open nothing and say which screen is missing.
TEST_F(HomeMenuTest, WithNoFeatureConnectedTheMenuOpensNothingAndSaysSo) {
    // Replacing the shared entries with an empty set leaves every feature unconnected.
    AppEntries::shared() = AppEntries{};
    std::vector<std::string> logged;
    // Captures log lines; the sink is reset to null before the checks, so later tests log
    // normally.
    kit::setLogSinkForTesting([&](const std::string& line) { logged.push_back(line); });
    // A plain launch with no ad screen connected still reaches the menu by itself.
    auto delegate = launch();
    settle();
    auto home = menu(*delegate);
    ASSERT_TRUE(home);
    for (const auto& entry : entries(home->view()))
        entry->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    home->settingButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    settle();
    kit::setLogSinkForTesting(nullptr);

    EXPECT_EQ(delegate->nav()->viewControllers().size(), 1u);
    EXPECT_FALSE(delegate->nav()->presentedViewController());
    // The ad screen's line comes at launch, then one line per entry in top-to-bottom order, then
    // the settings line.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "no start-up ad screen is connected: nothing opens",
                          "no dice game is connected: nothing opens",
                          "no red-envelope menu is connected: nothing opens",
                          "no dinner-party list is connected: nothing opens",
                          "no settings panel is connected: nothing opens",
                      }));
}

TEST_F(HomeMenuTest, EveryImageNameOfTheStartUpScreensResolves) {
    const char* names[] = {"logo",
                           "qmvd",
                           "touzi_logo_string",
                           "red_bag_back",
                           "red_bag_back_press",
                           "index_setting",
                           "index_setting_press",
                           "touzi_icon",
                           "touzi_icon_press",
                           "index_red_envelope",
                           "index_red_envelope_press",
                           "index_dinner",
                           "index_dinner_press",
                           "index_bg",
                           "launch_bg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        kit::ImagePtr image = kit::Image::named(name);
        // Each name must resolve to an image with positive width, so a missing or empty asset
        // fails under its own name.
        ASSERT_TRUE(image);
        EXPECT_GT(image->size().width, 0);
    }
}

}  // namespace
