// The in-app browser with the recording web view: presented as the root of a navigation controller
// or pushed onto a stack; loading once, the toolbar's items, the title, the loading bar, the page
// between the bars, closing, and the bars put back afterwards.
#include "kit/services/in_app_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/ui/alert_view.h"
#include "kit/ui/application.h"
#include "kit/ui/button.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"
#include "support/virtual_time.h"

namespace {

using kit::InAppBrowser;
using kit::NavigationController;

class InAppBrowserTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        pgtest::VirtualTimeTest::SetUp();
        kit::Application::shared().reset();
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
        kit::RecordingWebViewBackend::resetAllLoads();
        home = kit::make<kit::ViewController>();
        nav = NavigationController::make(home);
        window = kit::Window::make();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        advance(0);
    }
    void TearDown() override {
        kit::Application::shared().reset();
        pgtest::VirtualTimeTest::TearDown();
    }

    // Presents the browser as the root of a new navigation controller, as the app's openers do.
    kit::NavigationControllerPtr present(const kit::InAppBrowserPtr& browser) {
        auto browserNav = NavigationController::make(browser);
        nav->presentViewController(browserNav, true);
        advance(1);
        return browserNav;
    }

    static kit::RecordingWebViewBackend& backend(const kit::InAppBrowserPtr& browser) {
        return *dynamic_cast<kit::RecordingWebViewBackend*>(browser->webView()->backend());
    }

    static bool inToolbar(const kit::InAppBrowserPtr& b, const kit::BarButtonItemPtr& item) {
        const auto& items = b->toolbarItems();
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    kit::ViewControllerPtr home;
    kit::NavigationControllerPtr nav;
    kit::WindowPtr window;
};

TEST_F(InAppBrowserTest, PresentedItLoadsOnceShowsItsToolbarAndClosesWithDone) {
    auto browser = InAppBrowser::make("http://example.com/ad");
    EXPECT_TRUE(browser->webView()->request() == std::nullopt);  // nothing before it appears
    auto browserNav = present(browser);

    EXPECT_EQ(backend(browser).loads(),
              std::vector<kit::UrlRequest>{kit::UrlRequest::get("http://example.com/ad")});
    EXPECT_FALSE(browserNav->isToolbarHidden());
    ASSERT_NE(browser->doneItem(), nullptr);
    EXPECT_EQ(browser->navigationItem()->leftBarButtonItem(), browser->doneItem());
    EXPECT_EQ(browser->doneItem()->title(), "完成");
    browser->actionItem()->performAction();
    ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(kit::AlertView::visibleAlerts()[0]->buttonTitleAtIndex(0), "确定");
    kit::AlertView::dismissAll();

    // Appearing again (after something presented over it) does not load again.
    auto over = kit::make<kit::ViewController>();
    browserNav->presentViewController(over, false);
    browserNav->dismissViewController(false);
    advance(1);
    EXPECT_EQ(backend(browser).loads().size(), 1u);

    browser->doneItem()->performAction();
    advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(InAppBrowserTest, ARequestMadeBeforeAppearingIsNotRepeated) {
    auto browser = InAppBrowser::make("http://example.com/a");
    browser->webView()->loadRequest(kit::UrlRequest::get("http://example.com/own"));
    present(browser);
    EXPECT_EQ(backend(browser).loads(),
              std::vector<kit::UrlRequest>{kit::UrlRequest::get("http://example.com/own")});
}

TEST_F(InAppBrowserTest, PushedItHasTheBackButtonAndPutsTheBarsBack) {
    nav->setNavigationBarHidden(true);
    ASSERT_TRUE(nav->isToolbarHidden());
    auto browser = InAppBrowser::make("https://example.com/");
    nav->pushViewController(browser, true);
    advance(1);
    EXPECT_EQ(browser->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_FALSE(nav->isToolbarHidden());
    nav->setNavigationBarHidden(false);
    nav->navigationBar()->layoutIfNeeded();
    ASSERT_TRUE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "\u2039 返回");
    nav->setNavigationBarHidden(true);

    // What the opener changes while the browser is up is undone when it goes.
    nav->setNavigationBarHidden(false);
    nav->popViewController(true);
    advance(1);
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(InAppBrowserTest, HiddenButtonsAreLeftOutOfTheToolbar) {
    const struct {
        bool navigationHidden, actionHidden;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.navigationHidden << c.actionHidden);
        auto browser = InAppBrowser::make("http://example.com/");
        browser->setNavigationButtonsHidden(c.navigationHidden);
        browser->setActionButtonHidden(c.actionHidden);
        browser->loadViewIfNeeded();
        EXPECT_EQ(inToolbar(browser, browser->backItem()), !c.navigationHidden);
        EXPECT_EQ(inToolbar(browser, browser->forwardItem()), !c.navigationHidden);
        EXPECT_EQ(inToolbar(browser, browser->actionItem()), !c.actionHidden);
        EXPECT_TRUE(inToolbar(browser, browser->reloadItem()));
        // Changing it later changes the toolbar.
        browser->setActionButtonHidden(!c.actionHidden);
        EXPECT_EQ(inToolbar(browser, browser->actionItem()), c.actionHidden);
    }
}

TEST_F(InAppBrowserTest, TheOpenersTitleStaysAndThePageNamesAnUntitledBrowser) {
    auto titled = InAppBrowser::make("http://example.com/1");
    titled->setTitle("News");
    auto untitled = InAppBrowser::make("http://example.com/2");
    for (const auto& browser : {titled, untitled}) {
        browser->loadViewIfNeeded();
        browser->webView()->loadRequest(kit::UrlRequest::get(browser->url()));
        advance(0);
        backend(browser).finishLoad("Page one");
        advance(0);
        backend(browser).followLink("http://example.com/next");
        advance(0);
        backend(browser).finishLoad("Page two");
        advance(0);
    }
    EXPECT_EQ(titled->title(), "News");
    EXPECT_EQ(untitled->title(), "Page two");
}

TEST_F(InAppBrowserTest, TheLoadingBarShowsWhileLoadingInItsTint) {
    auto browser = InAppBrowser::make("http://example.com/");
    browser->setLoadingBarTintColor(kit::Color::red());
    present(browser);
    auto bar = browser->loadingBar();
    EXPECT_EQ(bar->progressTintColor(), kit::Color::red());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(browser->webView()->isLoading());
    EXPECT_TRUE(browser->backItem()->isEnabled() == false);

    // The bar runs above the page, so that it never has to be drawn over it.
    EXPECT_FALSE(browser->webView()->isCoveredOnScreen(now()));
    EXPECT_LE(bar->convertRectTo(bar->bounds(), browser->webView()).maxY(), 0);

    backend(browser).finishLoad("Done page");
    advance(0);
    EXPECT_FALSE(bar->isHidden());  // runs to its end first, then fades
    advance(1);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(InAppBrowserTest, ThePageLiesBetweenTheBars) {
    auto browser = InAppBrowser::make("http://example.com/");
    auto browserNav = present(browser);
    ASSERT_FALSE(browserNav->isNavigationBarHidden());
    ASSERT_FALSE(browserNav->isToolbarHidden());
    const kit::Rect page =
        browser->webView()->convertRectTo(browser->webView()->bounds(), browserNav->view());
    const kit::Rect bar = browserNav->navigationBar()->frame();
    const kit::Rect toolbar = browserNav->toolbar()->frame();
    EXPECT_NEAR(page.minY(), bar.maxY(), 1e-6);
    EXPECT_NEAR(page.maxY(), toolbar.minY(), 1e-6);
    EXPECT_NEAR(page.width(), 320, 1e-6);
}

// An opener's subclass that keeps the toolbar hidden, changing the bars after the browser's own
// appearance step: the page then runs to the bottom.
TEST_F(InAppBrowserTest, APageWithoutToolbarRunsToTheBottom) {
    struct NoToolbar : InAppBrowser {
        using InAppBrowser::InAppBrowser;
        void viewWillAppear(bool animated) override {
            InAppBrowser::viewWillAppear(animated);
            navigationController()->setToolbarHidden(true, false);
        }
    };
    auto browser = kit::make<NoToolbar>("http://example.com/");
    auto browserNav = present(browser);
    ASSERT_TRUE(browserNav->isToolbarHidden());
    const kit::Rect page =
        browser->webView()->convertRectTo(browser->webView()->bounds(), browserNav->view());
    EXPECT_NEAR(page.maxY(), 568, 1e-6);
    EXPECT_NEAR(page.minY(), browserNav->navigationBar()->frame().maxY(), 1e-6);
}

}  // namespace
