// The start-up screen in the app: no ad, a cached ad for its seconds, skip, tap-through to the
// ad's page over the home menu (closed also while it still slides in), a server ad of zero
// seconds, and one hand-over whatever happens.
#include <gtest/gtest.h>

#include "app/AppInAppBrowser.h"
#include "app/JGPChooseViewController.h"
#include "kit/host/screen_preset.h"
#include "kit/host/script_runner.h"
#include "kit/ui/navigation_controller.h"
#include "launchad/RWLaunchManager.h"
#include "launchad/RWStartUpADViewController.h"
#include "launchad_test_support.h"

namespace {

using adtest::sameColour;

class StartUpScreenTest : public adtest::LaunchAdTest {
  protected:
    struct HandOver {
        bool delayed;
        double at;
    };

    void SetUp() override {
        LaunchAdTest::SetUp();
        AppConfigurationManager::sharedInstance()->setAppID("100");
        runner_ = std::make_unique<kit::ScriptRunner>(clock_, *kit::screenPresetNamed("iphone5"));
        // An empty list by default (an error status would bring the request layer's toast).
        serveAdList({});
    }

    // Launches the app and records the start-up screen's hand-over.
    void launchApp() {
        delegate_ = launch();
        screen_ = std::dynamic_pointer_cast<RWStartUpADViewController>(
            delegate_->nav()->viewControllers().front());
        ASSERT_TRUE(screen_);
        auto handOver = screen_->launchADCompleteActionX();
        screen_->setLaunchADCompleteActionX([this, handOver](bool delayed) {
            handOvers_.push_back({delayed, now()});
            handOver(delayed);
        });
        runner_->settle();
    }

    bool showsOnlyHomeMenu() const {
        const auto& stack = delegate_->nav()->viewControllers();
        return stack.size() == 1 &&
               std::dynamic_pointer_cast<JGPChooseViewController>(stack.front()) != nullptr;
    }

    void tap(const kit::ViewPtr& view) {
        const kit::Point p = view->convertPointTo(view->bounds().center(), nullptr);
        ASSERT_FALSE(runner_->run(kit::parseScript("tap " + std::to_string(p.x) + " " +
                                                   std::to_string(p.y) + "\n")
                                      .steps));
    }

    // The colour the screen shows at its centre.
    kit::Color centre() const {
        return runner_->renderScreen()->colorAtPoint(kit::Screen::main().bounds().center());
    }

    std::shared_ptr<AppInAppBrowser> presentedBrowser() const {
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(
            delegate_->nav()->presentedViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<AppInAppBrowser>(nav->viewControllers().front());
    }

    std::unique_ptr<kit::ScriptRunner> runner_;
    std::shared_ptr<AppDelegate> delegate_;
    RWStartUpADViewControllerPtr screen_;
    std::vector<HandOver> handOvers_;
};

TEST_F(StartUpScreenTest, WithoutAnAdTheCoverGoesAndTheHomeMenuComesWithoutPings) {
    kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", "");
    launchApp();
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_FALSE(handOvers_[0].delayed);
    EXPECT_FALSE(screen_->launchScreenView()->superview());
    EXPECT_TRUE(showsOnlyHomeMenu());
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(StartUpScreenTest, CachedAdIsShownForItsSecondsWithItsImpressionPing) {
    cacheAd(serverAd(1, "one.png", 3), kit::Color::blue());
    launchApp();

    EXPECT_TRUE(sameColour(centre(), kit::Color::blue()));
    EXPECT_EQ(screen_->view()->subviews().front(), screen_->launchScreenView());
    ASSERT_TRUE(waitForRequest("/pin"));
    EXPECT_EQ(server_.requestsTo("/pin").front().query,
              "id=1&t=" + std::to_string(static_cast<int64_t>(wallNow())));

    advance(2.9);
    EXPECT_TRUE(handOvers_.empty());
    advance(0.1);
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_TRUE(handOvers_[0].delayed);
    EXPECT_TRUE(showsOnlyHomeMenu());
    EXPECT_FALSE(sameColour(centre(), kit::Color::blue()));
    EXPECT_EQ(server_.requestCount("/click"), 0u);
}

TEST_F(StartUpScreenTest, TheCoverPictureIsLetGoWithTheScreenAfterTheHandOver) {
    cacheAd(serverAd(1, "one.png", 3), kit::Color::blue());
    launchApp();
    ASSERT_FALSE(screen_->launchScreenView()->subviews().empty());
    auto coverView =
        std::dynamic_pointer_cast<kit::ImageView>(screen_->launchScreenView()->subviews().front());
    ASSERT_TRUE(coverView && coverView->image());
    std::weak_ptr<const kit::Image> cover = coverView->image();
    std::weak_ptr<const kit::Image> ad = screen_->startUpImageView()->image();
    EXPECT_EQ(kit::Image::named(RWStartUpADViewController::kLaunchPictureName), cover.lock());
    ASSERT_FALSE(ad.expired());
    coverView.reset();

    advance(3);
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_TRUE(showsOnlyHomeMenu());
    runner_->renderScreen();
    screen_.reset();
    EXPECT_TRUE(cover.expired());
    EXPECT_TRUE(ad.expired());
}

TEST_F(StartUpScreenTest, SkipHandsOverAtOnceAndTheTimerLaterDoesNothing) {
    cacheAd(serverAd(1, "one.png", 3), kit::Color::blue());
    launchApp();
    advance(1);
    tap(screen_->skipButton());
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_FALSE(handOvers_[0].delayed);
    EXPECT_TRUE(showsOnlyHomeMenu());
    advance(5);
    EXPECT_EQ(handOvers_.size(), 1u);
}

TEST_F(StartUpScreenTest, TapOpensTheAdPageInTheBrowserOverTheHomeMenu) {
    cacheAd(serverAd(1, "one.png", 5), kit::Color::blue());
    launchApp();
    tap(screen_->startUpImageView());
    ASSERT_TRUE(waitForRequest("/click"));
    EXPECT_EQ(server_.requestsTo("/click").front().query,
              "id=1&t=" + std::to_string(static_cast<int64_t>(wallNow())));
    auto browser = presentedBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url(), server_.url("ad/1"));
    EXPECT_EQ(browser->loadingBarTintColor(), kit::Color::red());
    EXPECT_TRUE(browser->isActionButtonHidden());
    EXPECT_FALSE(browser->toolBarHidden());
    EXPECT_FALSE(screen_->startUpImageView()->isUserInteractionEnabled());
    // The hand-over waits for the browser to be in place; a skip meanwhile is the only one.
    EXPECT_TRUE(handOvers_.empty());
    tap(screen_->skipButton());
    advance(kit::ViewController::kPresentationDuration);
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_FALSE(handOvers_[0].delayed);
    EXPECT_TRUE(showsOnlyHomeMenu());
    EXPECT_FALSE(browser->navigationController()->isToolbarHidden());

    // Closing the browser shows the home menu; the display time's end changes nothing.
    browser->close();
    advance(10);
    EXPECT_FALSE(presentedBrowser());
    EXPECT_EQ(handOvers_.size(), 1u);
    EXPECT_EQ(server_.requestCount("/click"), 1u);
}

TEST_F(StartUpScreenTest, ClosingTheBrowserWhileItSlidesInStillLeavesTheHomeMenu) {
    cacheAd(serverAd(1, "one.png", 5), kit::Color::blue());
    launchApp();
    tap(screen_->startUpImageView());
    auto browser = presentedBrowser();
    ASSERT_TRUE(browser);
    advance(kit::ViewController::kPresentationDuration / 3);
    browser->close();
    advance(2);
    EXPECT_FALSE(presentedBrowser());
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_TRUE(showsOnlyHomeMenu());
    EXPECT_TRUE(delegate_->nav()->view()->window());
    EXPECT_FALSE(sameColour(centre(), kit::Color::black()));
}

TEST_F(StartUpScreenTest, TapOnAnAdWithoutAWebPageOnlyStopsTaps) {
    for (const char* url : {"", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        kit::Application::shared().reset();
        resetServices();
        handOvers_.clear();
        kit::Json json = serverAd(1, "one.png", 5);
        json["url"] = url;
        cacheAd(json, kit::Color::blue());
        launchApp();
        tap(screen_->startUpImageView());
        EXPECT_FALSE(screen_->startUpImageView()->isUserInteractionEnabled());
        EXPECT_FALSE(presentedBrowser());
        advance(5);
        ASSERT_EQ(handOvers_.size(), 1u);
        EXPECT_TRUE(handOvers_[0].delayed);
    }
    ASSERT_TRUE(waitForRequest("/pin", 2));
    EXPECT_EQ(server_.requestCount("/click"), 0u);
}

TEST_F(StartUpScreenTest, ServerAdOfZeroSecondsIsShownAndHandsOverOnTheNextTurn) {
    serveAdList({serverAd(1, "one.png", 0, true)});
    servePicture("one.png", kit::Color::blue());
    launchApp();
    ASSERT_TRUE(waitFor([&] { return !handOvers_.empty(); }));
    EXPECT_TRUE(handOvers_[0].delayed);
    EXPECT_EQ(screen_->launchStarInfo()->ggID(), 1);
    // Shown, not given up: the wait would have answered nil 3.5 seconds after the start.
    EXPECT_LT(handOvers_[0].at, 1000.0 + 3.5);
    ASSERT_TRUE(waitForRequest("/pin"));
    EXPECT_TRUE(showsOnlyHomeMenu());
}

}  // namespace
