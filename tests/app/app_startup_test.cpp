// Start-up in two halves with the service stand-ins, the first-launch defaults, the hand-over,
// launch payloads and the open-URL routing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/JGPChooseViewController.h"
#include "app_fixture.h"
#include "kit/graphics/color.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/window.h"
#include "launchad/RWStartUpADViewController.h"
#include "support/cut_short.h"
#include "temp_bundle.h"

namespace {

using apptest::AppFixture;

class AppStartupTest : public AppFixture {};

// Looks at the bottom of the navigation stack, not the top. Null when there is no navigation
// controller, the stack is empty, or the bottom screen is not the start-up screen.
std::shared_ptr<RWStartUpADViewController> startUpScreen(const AppDelegate& delegate) {
    if (!delegate.nav() || delegate.nav()->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<RWStartUpADViewController>(
        delegate.nav()->viewControllers().front());
}

// The home menu alone on the stack: one screen, and that screen the home menu.
void expectOnlyHomeMenu(const AppDelegate& delegate) {
    // The ASSERT in this void helper ends only the helper, so the calling test goes on with its
    // next check.
    const auto& stack = delegate.nav()->viewControllers();
    ASSERT_EQ(stack.size(), 1u) << "screens on the stack";
    EXPECT_TRUE(std::dynamic_pointer_cast<JGPChooseViewController>(stack.front()))
        << "the screen on the stack is not the home menu";
}

// Only launch() runs here, with no settle, so these checks see the state after the first half of
// start-up alone: the stored defaults, the statistics client's two calls in order, the window and
// a stack holding only the start-up screen.
TEST_F(AppStartupTest, FirstHalfPreparesServicesAndShowsTheStartUpScreen) {
    auto delegate = launch();

    auto store = AppConfigurationManager::sharedInstance();
    EXPECT_FALSE(store->getImei().value_or("").empty());
    EXPECT_FALSE(store->isFirstLaunch());
    EXPECT_EQ(store->diceCount(), 5);
    EXPECT_TRUE(store->fetchOneKeyState());
    EXPECT_FALSE(store->fetchScratchState());
    EXPECT_TRUE(store->fetchSoundState());

    kit::UsageStats& stats = kit::UsageStats::shared();
    EXPECT_EQ(stats.callLog().names(),
              (std::vector<std::string>{"startWithAppKey", "setAppVersion"}));
    EXPECT_EQ(stats.appKey(), "um-0a1b2c3d4e5f6071");
    EXPECT_EQ(stats.reportPolicy(), 1);
    EXPECT_EQ(stats.channelId(), "52746");
    EXPECT_EQ(stats.appVersion(), "1.0.0");
    EXPECT_EQ(kit::ChatShareClient::registeredAppId(), "wx0000partygame01");

    ASSERT_TRUE(delegate->window());
    EXPECT_EQ(kit::Application::shared().keyWindow(), delegate->window());
    EXPECT_EQ(delegate->window()->frame(), kit::Screen::main().bounds());
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->nav());
    ASSERT_EQ(delegate->nav()->viewControllers().size(), 1u);
    EXPECT_TRUE(startUpScreen(*delegate));
    EXPECT_TRUE(delegate->nav()->isNavigationBarHidden());
    EXPECT_FALSE(delegate->nav()->navigationBar()->isTranslucent());
    kit::ImagePtr barImage = delegate->nav()->navigationBar()->backgroundImage();
    ASSERT_TRUE(barImage);
    // The navigation bar's background is a one-pixel image; only its red and blue channels are
    // checked, each within half a step on the 0–255 scale.
    EXPECT_EQ(barImage->pixelWidth(), 1);
    const kit::Color barColor = barImage->colorAtPixel(0, 0);
    EXPECT_NEAR(barColor.r * 255, 0x1a, 0.5);
    EXPECT_NEAR(barColor.b * 255, 0x1a, 0.5);
    EXPECT_TRUE(kit::Application::shared().applicationSupportsShakeToEdit());

    // The second half waits for the start-up screen.
    EXPECT_FALSE(kit::PushClient::shared().isStarted());
}

TEST_F(AppStartupTest, SecondHalfStartsPushAndMakesTheHomeMenuTheRoot) {
    struct Case {
        const char* systemVersion;
        const char* registration;
    };
    const Case cases[] = {
        {"7.1", "registerForRemoteNotificationTypes"},
        {"8.0", "registerWithUserNotificationSettings"},
        {"10.3", "registerWithUserNotificationSettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemVersion);
        // Resetting the application and services before each case makes each call log start empty,
        // so the names compared are this case's calls only.
        kit::Application::shared().reset();
        resetServices();
        AppDelegate::setSystemVersionForTesting(c.systemVersion);
        const kit::Json options = {{"origin", "test"}};

        auto delegate = launch(options);
        // Held weakly so the test can check that the start-up screen is released once the home
        // menu replaces it.
        std::weak_ptr<RWStartUpADViewController> weakStartUp = startUpScreen(*delegate);
        settle();

        kit::PushClient& push = kit::PushClient::shared();
        EXPECT_EQ(push.callLog().names(),
                  (std::vector<std::string>{"startWithAppKey", c.registration, "setLogEnabled"}));
        EXPECT_EQ(push.appKey(), "um-0a1b2c3d4e5f6071");
        EXPECT_EQ(push.launchOptions(), options);
        EXPECT_EQ(push.registeredTypes(), 7);
        EXPECT_TRUE(push.logEnabled());

        expectOnlyHomeMenu(*delegate);
        EXPECT_FALSE(delegate->nav()->isNavigationBarHidden());
        EXPECT_TRUE(weakStartUp.expired());
        // The statistics client was started before the first page view.
        EXPECT_EQ(
            kit::UsageStats::shared().callLog().names(),
            (std::vector<std::string>{"startWithAppKey", "setAppVersion", "beginLogPageView"}));
        // Exactly one page view has begun and none has ended, so the start-up screen logged no
        // page view of its own.
        EXPECT_EQ(pageViewEvents(),
                  (std::vector<std::string>{"begin [JGPChooseViewController][]"}));
    }
}

// Calls the start-up screen's completion callback directly, with either flag value, and never
// settles.
TEST_F(AppStartupTest, HandOverRunsOnceWhateverItsFlag) {
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed);
        kit::Application::shared().reset();
        resetServices();
        auto delegate = launch();
        auto startUp = startUpScreen(*delegate);
        ASSERT_TRUE(startUp);
        ASSERT_TRUE(startUp->launchADCompleteActionX());

        // With no settle after this call, the stack must already hold only the home menu when the
        // callback returns, whichever flag was passed.
        startUp->launchADCompleteActionX()(delayed);
        expectOnlyHomeMenu(*delegate);
        EXPECT_EQ(kit::PushClient::shared().callLog().callsNamed("startWithAppKey").size(), 1u);
    }
}

// Three triggers reach the hand-over: two direct showHomePage calls and the screen's own no-ad
// answer during settle. Push must still start exactly once.
TEST_F(AppStartupTest, StartUpScreenHandsOverExactlyOnce) {
    auto delegate = launch();
    auto startUp = startUpScreen(*delegate);
    ASSERT_TRUE(startUp);
    startUp->showHomePage();
    startUp->showHomePage();
    settle();  // the screen's own no-ad answer comes too
    EXPECT_EQ(kit::PushClient::shared().callLog().callsNamed("startWithAppKey").size(), 1u);
    EXPECT_FALSE(startUp->shouldDelayShowHomePage());
    expectOnlyHomeMenu(*delegate);
}

// The game-speed setting saved below checks that a new version resets only the four game settings.
TEST_F(AppStartupTest, FirstLaunchDefaultsAreWrittenOncePerAppVersion) {
    auto delegate = launchToHomeMenu();
    auto store = AppConfigurationManager::sharedInstance();
    store->saveDiceCount(3);
    store->saveOneKeyState(false);
    store->saveScratchState(true);
    store->saveSoundState(false);

    // Another start of the same version keeps the player's settings.
    kit::Application::shared().reset();
    resetServices();
    // restart() keeps the app home, so the second launch reads the same stored settings as the
    // first.
    restart();
    launchToHomeMenu();
    store = AppConfigurationManager::sharedInstance();
    EXPECT_EQ(store->diceCount(), 3);
    EXPECT_FALSE(store->fetchOneKeyState());
    EXPECT_TRUE(store->fetchScratchState());
    EXPECT_FALSE(store->fetchSoundState());
    store->saveGameSpeed("快");

    // A new version puts the four settings back once; the red-envelope settings stay.
    {
        // The bundle in this scope has an Info that declares version 2.0, so firstLaunch treats it
        // as a new version.
        pgtest::TempBundle bundle(pathInHome("bundle-2"), {{"Info", pgtest::infoPlist("2.0")}});
        delegate->firstLaunch();
        EXPECT_EQ(store->diceCount(), 5);
        EXPECT_TRUE(store->fetchOneKeyState());
        EXPECT_FALSE(store->fetchScratchState());
        EXPECT_TRUE(store->fetchSoundState());
        EXPECT_EQ(store->gameSpeed(), "快");

        // A second firstLaunch under the same version keeps the value the player just saved.
        store->saveDiceCount(2);
        delegate->firstLaunch();
        EXPECT_EQ(store->diceCount(), 2);
    }
}

// Each pass wipes the home and kills the first launch after one more write than the pass before.
// The launch that follows must still find all four defaults. The loop ends at the first run that
// finishes, and fails if that takes ten or more kills.
TEST_F(AppStartupTest, AFirstLaunchKilledBetweenItsWritesWritesTheDefaultsAtTheNextLaunch) {
    // The first launch is killed right after its first, second... write, until one finishes.
    for (int writes = 1;; ++writes) {
        SCOPED_TRACE("killed after write " + std::to_string(writes));
        std::filesystem::remove_all(home());
        ASSERT_FALSE(kit::AppHome::prepare());
        resetServices();
        const pgtest::CutShort end =
            pgtest::runKilledAfterWrites(writes, [] { kit::make<AppDelegate>()->firstLaunch(); });

        launch();
        auto store = AppConfigurationManager::sharedInstance();
        EXPECT_EQ(store->diceCount(), 5);
        EXPECT_TRUE(store->fetchOneKeyState());
        EXPECT_FALSE(store->fetchScratchState());
        EXPECT_TRUE(store->fetchSoundState());
        kit::Application::shared().reset();
        resetServices();
        // The break comes after the checks, so the run that finished is checked as well.
        if (end == pgtest::CutShort::Finished) break;
        ASSERT_LT(writes, 10) << "the first launch never finished";
    }
}

// The launch payload is held back until settle: before it no push info is stored and no alert
// shows; after it one entry equal to the payload is stored and one alert shows the payload's alert
// text.
TEST_F(AppStartupTest, LaunchPayloadIsHandledOnceAfterTheHomeMenuIsShown) {
    const kit::Json payload = {{"aps", {{"alert", "今晚聚餐"}}}, {"pushtype", 2}};
    auto delegate = launch({{kit::kLaunchOptionsRemoteNotificationKey, payload}});
    EXPECT_TRUE(PushNotoficationManager::sharedInstance()->pushInfo().empty());
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());

    settle();
    expectOnlyHomeMenu(*delegate);
    ASSERT_EQ(PushNotoficationManager::sharedInstance()->pushInfo().size(), 1u);
    EXPECT_EQ(PushNotoficationManager::sharedInstance()->pushInfo().begin()->second, payload);
    ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(kit::AlertView::visibleAlerts().front()->title(), "今晚聚餐");

    // Five more seconds still show a single alert, so the payload is not handled a second time.
    advance(5);
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
}

TEST_F(AppStartupTest, LaunchWithoutPayloadFilesNothing) {
    launchToHomeMenu();
    advance(1);
    EXPECT_TRUE(PushNotoficationManager::sharedInstance()->pushInfo().empty());
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

// The source application is matched exactly: the last case has a source that starts with the QQ
// source's name and goes to no handler. In a routed case openURL returns the handler's answer,
// which is false for a URL that does not match that client.
TEST_F(AppStartupTest, OpenURLIsRoutedBySourceApplication) {
    launchToHomeMenu();
    auto qqAuth = kit::QQAuth::create("1100000001", {});
    kit::QQShareClient::callLog().clear();
    kit::ChatShareClient::callLog().clear();

    struct Case {
        const char* source;
        const char* url;
        bool answer;
        const char* handler;  // "qq", "chat" or nullptr
    };
    const Case cases[] = {
        {"com.tencent.mqq", "tencent1100000001://share?result=ok", true, "qq"},
        {"com.tencent.mipadqq", "tencent1100000001://share?result=ok", true, "qq"},
        {"com.tencent.mqq", "https://example.invalid/page", false, "qq"},
        {"com.tencent.xin", "wx0000partygame01://resp?errCode=0&type=send", true, "chat"},
        {"com.tencent.xin", "tencent1100000001://share?result=ok", false, "chat"},
        {"com.example.browser", "wx0000partygame01://resp?errCode=0&type=send", false, nullptr},
        {"com.tencent.mqq.extra", "tencent1100000001://share?result=ok", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.url);
        kit::QQShareClient::callLog().clear();
        kit::ChatShareClient::callLog().clear();

        EXPECT_EQ(kit::Application::shared().openURL(c.url, c.source), c.answer);

        // Each log is cleared per case, so a count of one means this URL reached that handler
        // exactly once.
        const auto qqCalls = kit::QQShareClient::callLog().callsNamed("handleOpenURL");
        const auto chatCalls = kit::ChatShareClient::callLog().callsNamed("handleOpenURL");
        const std::string handler = c.handler ? c.handler : "";
        EXPECT_EQ(qqCalls.size(), handler == "qq" ? 1u : 0u);
        EXPECT_EQ(chatCalls.size(), handler == "chat" ? 1u : 0u);
    }

    // Without a source application the chat client's handler answers.
    EXPECT_TRUE(kit::Application::shared().openURL("wx0000partygame01://resp?errCode=0&type=x"));
    EXPECT_EQ(kit::ChatShareClient::callLog().callsNamed("handleOpenURL").size(), 1u);
}

// The device token's two raw bytes come back as lowercase hex, and receiving a notification shows
// one alert and sets the icon badge from 3 to 0.
TEST_F(AppStartupTest, PushEntryPoints) {
    auto delegate = launchToHomeMenu();
    kit::Application::shared().setApplicationIconBadgeNumber(3);

    delegate->didRegisterForRemoteNotifications(kit::Application::shared(),
                                                std::string("\x01\xab", 2));
    EXPECT_EQ(kit::PushClient::shared().deviceTokenHex(), "01ab");

    kit::Application::shared().receiveRemoteNotification(
        {{"aps", {{"alert", "hello"}}}, {"pushtype", 1}, {"weburl", "http://127.0.0.1/x"}});
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 0);
}

// An install report that ends in an error leaves the activation flag unset; one with no error sets
// it.
TEST_F(AppStartupTest, InstallReportSetsTheActivationFlagOnlyOnSuccess) {
    auto delegate = launchToHomeMenu();
    auto store = AppConfigurationManager::sharedInstance();
    delegate->operationAppInstallDidFinish(nullptr, kit::Error("rfc.http.error", 500));
    EXPECT_FALSE(store->isActived());
    delegate->operationAppInstallDidFinish(nullptr, std::nullopt);
    EXPECT_TRUE(store->isActived());
}

}  // namespace
