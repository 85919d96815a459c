// The base screen: back button on pushed screens only, title images, and page views as screens
// are pushed and popped.
#include <gtest/gtest.h>

#include "app/JGPBaseViewController.h"
#include "app/JGPChooseViewController.h"
#include "app_fixture.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/button.h"
#include "kit/ui/image_view.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/window.h"

// A screen of the app's kind, named like one (its class name is its page-view name).
class JGPSampleScreenViewController : public JGPBaseViewController {
  public:
    using JGPBaseViewController::JGPBaseViewController;
};

namespace {

// Both helpers read what a screen put on its navigation item. They return null when nothing of the
// expected kind is there, so a test fails on the expectation instead of crashing.
class BaseScreenTest : public apptest::AppFixture {
  protected:
    static kit::ImagePtr titleImage(JGPBaseViewController& screen) {
        // Null when there is no title view or it is not an image view.
        auto view = std::dynamic_pointer_cast<kit::ImageView>(screen.navigationItem()->titleView());
        return view ? view->image() : nullptr;
    }
    static kit::ButtonPtr backButton(JGPBaseViewController& screen) {
        // The back button is sought only as the custom view of the left bar item. A left item
        // whose custom view is not a button also yields null.
        const kit::BarButtonItemPtr& item = screen.navigationItem()->leftBarButtonItem();
        return item ? std::dynamic_pointer_cast<kit::Button>(item->customView()) : nullptr;
    }
};

TEST_F(BaseScreenTest, OnlyScreensAboveTheRootGetTheBackButton) {
    auto delegate = launchToHomeMenu();
    auto menu = std::dynamic_pointer_cast<JGPBaseViewController>(
        delegate->nav()->viewControllers().front());
    ASSERT_TRUE(menu);
    // The root of the stack, here the home menu, must carry no back button.
    EXPECT_FALSE(backButton(*menu));

    auto pushed = kit::make<JGPSampleScreenViewController>();
    delegate->nav()->pushViewController(pushed, false);
    // settle lets the push and the pushed screen's view loading run before the bar item is read.
    settle();
    kit::ButtonPtr back = backButton(*pushed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageForState(kit::ControlState::Normal), kit::Image::named("red_bag_back"));
    EXPECT_EQ(back->imageForState(kit::ControlState::Highlighted),
              kit::Image::named("red_bag_back_press"));
    // The button is sized to its normal image, so its bounds equal that image's size exactly.
    EXPECT_EQ(back->bounds().size, kit::Image::named("red_bag_back")->size());

    back->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    // Tapping back pops with animation; waiting just past the transition duration lets the pop
    // finish, leaving only the menu.
    advance(kit::NavigationController::kTransitionDuration + 0.1);
    EXPECT_EQ(delegate->nav()->viewControllers().size(), 1u);
}

TEST_F(BaseScreenTest, ScreenOutsideANavigationControllerHasNoBackButton) {
    auto screen = kit::make<JGPSampleScreenViewController>();
    auto window = kit::Window::make();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    settle();
    EXPECT_TRUE(screen->isViewLoaded());
    // With no navigation stack there is nothing to go back to, yet the title image is still
    // installed when the view loads.
    EXPECT_FALSE(backButton(*screen));
    EXPECT_EQ(titleImage(*screen), kit::Image::named("logo"));
}

TEST_F(BaseScreenTest, TitleImageFollowsTheTitleViewType) {
    auto screen = kit::make<JGPSampleScreenViewController>();
    // Loading the view is enough to install the default logo as the title image.
    screen->loadViewIfNeeded();
    EXPECT_EQ(titleImage(*screen), kit::Image::named("logo"));

    // Types 2 and 3 each pick their own image; every other value tried here, including 0, a
    // negative and 5, falls back to the logo.
    const std::pair<int, const char*> cases[] = {
        {2, "qmvd"}, {3, "touzi_logo_string"}, {5, "logo"}, {0, "logo"}, {-1, "logo"}};
    for (const auto& [type, image] : cases) {
        SCOPED_TRACE(type);
        screen->setTitleViewType(type);
        // The getter returns the raw type as set, even for values with no image of their own.
        EXPECT_EQ(screen->titleViewType(), type);
        // Without this check a missing asset would make two null pointers compare equal and pass.
        ASSERT_TRUE(kit::Image::named(image));
        EXPECT_EQ(titleImage(*screen), kit::Image::named(image));
    }
}

TEST_F(BaseScreenTest, PageViewsEndAndBeginAsScreensArePushedAndPopped) {
    auto delegate = launchToHomeMenu();
    auto pushed = kit::make<JGPSampleScreenViewController>();
    // The page-view name is the class name in brackets, followed by an empty bracket pair.
    EXPECT_EQ(pushed->pageViewName(), "[JGPSampleScreenViewController][]");

    delegate->nav()->pushViewController(pushed, true);
    // advance(1) after each animated transition gives it time to finish, so every begin and end
    // has been recorded.
    advance(1);
    delegate->nav()->popViewController(true);
    advance(1);

    // The screen being left ends its page view before the next screen begins, both on push and on
    // pop.
    EXPECT_EQ(pageViewEvents(), (std::vector<std::string>{
                                    "begin [JGPChooseViewController][]",
                                    "end [JGPChooseViewController][]",
                                    "begin [JGPSampleScreenViewController][]",
                                    "end [JGPSampleScreenViewController][]",
                                    "begin [JGPChooseViewController][]",
                                }));
}

}  // namespace
