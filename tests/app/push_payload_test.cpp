// Push payloads: the alert in the foreground, the page at once otherwise, filing by arrival
// second, and the browser the page opens in.
#include <gtest/gtest.h>

#include "app/AppInAppBrowser.h"
#include "app_fixture.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/view_controller.h"
#include "kit/ui/window.h"

namespace {

// Each test launches to the home menu and sets the badge to 4. A badge of 0 after a payload then
// shows that handling the payload cleared it.
class PushPayloadTest : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        delegate_ = launchToHomeMenu();
        kit::Application::shared().setApplicationIconBadgeNumber(4);
    }

    // pushType is taken as Json, so cases can pass numbers, strings or null. The URL defaults to a
    // local address.
    static kit::Json pagePayload(const kit::Json& pushType,
                                 const std::string& url = "http://127.0.0.1/news") {
        return {{"aps", {{"alert", "新消息"}}},
                {"pushtype", pushType},
                {"weburl", url},
                {"title", "聚会指南"}};
    }

    // The browser presented over the navigation controller, or null.
    std::shared_ptr<AppInAppBrowser> presentedBrowser() const {
        // Only a browser at the root of a navigation controller presented over the app's stack
        // counts; anything else gives null.
        auto presented = std::dynamic_pointer_cast<kit::NavigationController>(
            delegate_->nav()->presentedViewController());
        if (!presented || presented->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<AppInAppBrowser>(presented->viewControllers().front());
    }

    std::shared_ptr<AppDelegate> delegate_;
};

TEST_F(PushPayloadTest, InTheForegroundTheAlertAsksFirst) {
    for (long answer : {0L, 1L}) {
        SCOPED_TRACE(answer);
        // Alerts left over from a previous round are dismissed, so exactly one is visible after
        // this payload.
        kit::AlertView::dismissAll();
        const size_t filedBefore = PushNotoficationManager::sharedInstance()->pushInfo().size();
        delegate_->doRemotePushDict(pagePayload(1));
        // The badge is cleared as soon as the payload arrives, before the alert is answered.
        EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 0);
        ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
        kit::AlertViewPtr alert = kit::AlertView::visibleAlerts().front();
        EXPECT_EQ(alert->title(), "新消息");
        EXPECT_EQ(alert->message(), "");
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_FALSE(presentedBrowser());

        // Index 0 is the cancel button and 1 is confirm; only confirm presents the browser, once
        // advance lets the presentation finish.
        alert->clickButtonAtIndex(answer);
        advance(1);
        EXPECT_EQ(presentedBrowser() != nullptr, answer == 1);
        // Answered or not, the payload stays filed.
        EXPECT_EQ(PushNotoficationManager::sharedInstance()->pushInfo().size(), filedBefore + 1);
        if (auto browser = presentedBrowser()) {
            // Dismissed without animation, so the next round starts with nothing presented.
            delegate_->nav()->dismissViewController(false);
            settle();
        }
    }
}

TEST_F(PushPayloadTest, OutsideTheForegroundThePageOpensAtOnce) {
    for (kit::ApplicationState state :
         {kit::ApplicationState::Inactive, kit::ApplicationState::Background}) {
        kit::Application::shared().setApplicationState(state);
        // Outside the foreground no alert is raised; the browser is presented straight away.
        delegate_->doRemotePushDict(pagePayload(1));
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
        EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 0);
        advance(1);
        auto browser = presentedBrowser();
        ASSERT_TRUE(browser);
        EXPECT_EQ(browser->url(), "http://127.0.0.1/news");
        EXPECT_EQ(browser->title(), "聚会指南");
        EXPECT_TRUE(browser->hidesBottomBarWhenPushed());
        EXPECT_TRUE(browser->areNavigationButtonsHidden());
        EXPECT_TRUE(browser->toolBarHidden());
        EXPECT_TRUE(browser->navigationController()->isToolbarHidden());
        ASSERT_TRUE(browser->webView()->request());
        // The web view was loaded with the browser's POST request, whose URL is the payload's
        // weburl.
        EXPECT_EQ(*browser->webView()->request(), browser->getPostRequest());
        EXPECT_EQ(browser->getPostRequest().url, "http://127.0.0.1/news");
        delegate_->nav()->dismissViewController(false);
        settle();
        // Restores the foreground state that this test found on entry.
        kit::Application::shared().setApplicationState(kit::ApplicationState::Active);
    }
}

TEST_F(PushPayloadTest, OnlyPushTypeOneOpensAPage) {
    kit::Application::shared().setApplicationState(kit::ApplicationState::Background);
    struct Case {
        kit::Json pushType;
        bool opens;
    };
    // The number 1, the string "1" and " 1" with a leading space all open a page; 2, "abc", null
    // and 0 do not, and neither does a payload without the key.
    const Case cases[] = {{1, true},      {"1", true},      {" 1", true}, {2, false},
                          {"abc", false}, {nullptr, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushType.dump());
        delegate_->doRemotePushDict(pagePayload(c.pushType));
        advance(1);
        EXPECT_EQ(presentedBrowser() != nullptr, c.opens);
        // The browser is dismissed before settle, so each case starts with nothing presented.
        if (presentedBrowser()) delegate_->nav()->dismissViewController(false);
        settle();
    }
    kit::Json withoutType = pagePayload(1);
    withoutType.erase("pushtype");
    delegate_->doRemotePushDict(withoutType);
    advance(1);
    EXPECT_FALSE(presentedBrowser());
}

TEST_F(PushPayloadTest, PayloadsOfOneSecondShareTheirKey) {
    auto manager = PushNotoficationManager::sharedInstance();
    delegate_->doRemotePushDict(pagePayload(2, "http://127.0.0.1/first"));
    delegate_->doRemotePushDict(pagePayload(1, "http://127.0.0.1/second"));
    // No time passes between the two payloads, so both are filed under the same whole-second key
    // and the second replaces the first.
    ASSERT_EQ(manager->pushInfo().size(), 1u);
    EXPECT_EQ(manager->pushInfo().begin()->first,
              static_cast<int64_t>(kit::Clock::current().wallNow()));
    EXPECT_EQ(manager->pushInfo().begin()->second["weburl"], "http://127.0.0.1/second");

    // Both alerts act on the second payload.
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    // Confirming the first alert opens the second payload's page, because alerts act on what is
    // filed under the key.
    alerts.front()->clickButtonAtIndex(1);
    advance(1);
    ASSERT_TRUE(presentedBrowser());
    EXPECT_EQ(presentedBrowser()->url(), "http://127.0.0.1/second");

    // A payload a second later is filed on its own.
    advance(1);
    delegate_->doRemotePushDict(pagePayload(2));
    // One second later the key differs, so the payload gets its own entry.
    EXPECT_EQ(manager->pushInfo().size(), 2u);
}

TEST_F(PushPayloadTest, NothingIsShownWhenTheWindowsRootIsNotANavigationController) {
    auto plain = kit::make<kit::ViewController>();
    delegate_->window()->setRootViewController(plain);
    // With a plain view controller as the root, showWap presents nothing, either on it or on the
    // old stack.
    PushNotoficationManager::sharedInstance()->showWap(pagePayload(1));
    advance(1);
    EXPECT_FALSE(plain->presentedViewController());
    EXPECT_FALSE(presentedBrowser());
}

TEST_F(PushPayloadTest, BrowserPushedOntoAStackFollowsToolBarHidden) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        auto browser = AppInAppBrowser::make("http://127.0.0.1/pushed");
        browser->setToolBarHidden(hidden);
        delegate_->nav()->pushViewController(browser, false);
        settle();
        // Pushed onto a stack, the toolbar's visibility follows setToolBarHidden, while the
        // navigation bar always stays shown.
        EXPECT_EQ(delegate_->nav()->isToolbarHidden(), hidden);
        EXPECT_FALSE(delegate_->nav()->isNavigationBarHidden());
        kit::ImagePtr toolbarImage = delegate_->nav()->toolbar()->backgroundImage();
        ASSERT_TRUE(toolbarImage);
        // The toolbar's background image is drawn at about 0.9 alpha, checked at its first pixel.
        EXPECT_NEAR(toolbarImage->colorAtPixel(0, 0).a, 0.9, 0.01);

        // Appearing again does not load the page again.
        const auto firstRequest = browser->webView()->request();
        // The browser disappears and then appears again; the request it loaded first must be
        // unchanged afterwards.
        browser->beginAppearanceTransition(false, false);
        browser->endAppearanceTransition();
        browser->beginAppearanceTransition(true, false);
        browser->endAppearanceTransition();
        EXPECT_EQ(browser->webView()->request(), firstRequest);

        delegate_->nav()->popViewController(false);
        settle();
    }
}

TEST_F(PushPayloadTest, OnAPadTheBrowserShowsTheBarAndHidesTheToolbar) {
    kit::Screen::main().configure({768, 1024}, 2, kit::UserInterfaceIdiom::Pad);
    auto browser = AppInAppBrowser::make("http://127.0.0.1/pad");
    browser->setToolBarHidden(false);
    delegate_->nav()->pushViewController(browser, false);
    settle();
    // On a pad the toolbar is hidden even though setToolBarHidden(false) was called.
    EXPECT_TRUE(delegate_->nav()->isToolbarHidden());
    EXPECT_FALSE(delegate_->nav()->isNavigationBarHidden());
}

}  // namespace
