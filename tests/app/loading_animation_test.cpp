// The loading animation screen: a 5-second pan of its picture, then the call-back.
#include <gtest/gtest.h>

#include "app/JGPLoadingAnimationViewController.h"
#include "app_fixture.h"
#include "kit/ui/nib.h"
#include "kit/ui/window.h"

namespace {

class LoadingAnimationTest : public apptest::AppFixture {
  protected:
    void TearDown() override {
        // Back to the screen's own nib.
        kit::NibRegistry::shared().unregisterNib("JGPLoadingAnimationViewController");
        // Unregistering first clears whatever factory the last test left, before the screen's own
        // nib is put back.
        registerJGPLoadingAnimationViewControllerNib();
        AppFixture::TearDown();
    }

    // Shows the screen as the root of a window; the pan starts as it appears.
    std::shared_ptr<JGPLoadingAnimationViewController> show(std::function<void()> action) {
        auto screen = kit::make<JGPLoadingAnimationViewController>();
        // The action is set before the window shows the screen, because the pan starts as soon as
        // the screen appears.
        screen->setLaunchAnimationCompleteAction(std::move(action));
        window_ = kit::Window::make();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        settle();
        return screen;
    }

    // Holding the window keeps the screen shown; dropping it is how one test takes the screen away
    // mid-pan.
    kit::WindowPtr window_;
};

TEST_F(LoadingAnimationTest, PansThePictureToItsRightEdgeThenCallsBack) {
    int calls = 0;
    auto screen = show([&] { ++calls; });
    kit::ImageViewPtr picture = screen->bgImageView();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(screen->bgImageViewLeading());
    const double width = screen->view()->bounds().width();
    EXPECT_GT(picture->frame().width(), width);
    // The leading constant is the view width minus the picture width, so the picture's right edge
    // lines up with the view's. For example, a 320-wide view and a 480-wide picture give −160,
    // with maxX at 320.
    EXPECT_EQ(screen->bgImageViewLeading()->constant(), width - picture->frame().width());
    EXPECT_DOUBLE_EQ(picture->frame().maxX(), width);
    EXPECT_EQ(screen->pageViewName(), "[JGPLoadingAnimationViewController][]");

    advance(2.5);
    // Mid-pan, the presentation layer shows the picture strictly between its two end positions,
    // while the model frame already holds the final one.
    const double shownX = picture->layer()->presentationLayer()->frame().minX();
    EXPECT_LT(shownX, 0);
    EXPECT_GT(shownX, width - picture->frame().width());
    EXPECT_EQ(calls, 0);
    advance(2.49);
    EXPECT_EQ(calls, 0);
    // The call-back fires once, between 4.99 and 5.01 seconds, and never again afterwards.
    advance(0.02);
    EXPECT_EQ(calls, 1);
    advance(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(LoadingAnimationTest, TheCallBackRunsWhenTheScreenGoesAwayBeforeThePanEnds) {
    int calls = 0;
    // A weak pointer keeps the test from holding the screen alive, so its release can be checked.
    std::weak_ptr<JGPLoadingAnimationViewController> screen = show([&] { ++calls; });
    advance(1);
    window_->setRootViewController(nullptr);
    window_.reset();
    // Taking the screen away at 1 second does not cut the pan short: nothing fires at 4.9 seconds,
    // and the call-back comes by 5.1 seconds.
    advance(3.9);
    EXPECT_EQ(calls, 0);
    advance(0.2);
    EXPECT_EQ(calls, 1);
    // Then the screen is let go.
    advance(1);
    // Once the call-back has run, nothing is left keeping the screen alive.
    EXPECT_TRUE(screen.expired());
}

TEST_F(LoadingAnimationTest, WithoutACallBackThePanEndsSilently) {
    auto screen = show(nullptr);
    // A null action is allowed; the pan still runs out and leaves the right edges aligned.
    advance(6);
    EXPECT_DOUBLE_EQ(screen->bgImageView()->frame().maxX(), screen->view()->bounds().width());
}

TEST_F(LoadingAnimationTest, PictureAsWideAsTheViewStaysAndStillCallsBackAfterFiveSeconds) {
    // A nib whose picture is exactly as wide as the view.
    kit::NibRegistry::shared().registerNib(
        "JGPLoadingAnimationViewController", [](const std::shared_ptr<kit::Responder>& owner) {
            auto screen = std::dynamic_pointer_cast<JGPLoadingAnimationViewController>(owner);
            auto root = kit::View::make(kit::Screen::main().bounds());
            auto picture = kit::ImageView::make(root->bounds());
            picture->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(picture);
            using A = kit::LayoutAttribute;
            // A leading constraint of zero together with an equal width means there is no distance
            // to pan.
            auto leading = kit::LayoutConstraint::make(picture, A::Leading, root, A::Leading);
            root->addConstraints(
                {leading, kit::LayoutConstraint::make(picture, A::Width, root, A::Width)});
            screen->setBgImageView(picture);
            screen->setBgImageViewLeading(leading);
            screen->setView(root);
            return kit::NibRegistry::Objects{root};
        });
    int calls = 0;
    auto screen = show([&] { ++calls; });
    EXPECT_EQ(screen->bgImageView()->frame().minX(), 0);
    advance(4.9);
    EXPECT_EQ(calls, 0);
    advance(0.2);
    EXPECT_EQ(calls, 1);
    // The picture never moves, yet the call-back still waits the full five seconds.
    EXPECT_EQ(screen->bgImageView()->frame().minX(), 0);
}

}  // namespace
