// The application and its delegate, windows, the screen, the first responder and the shake.
#include <gtest/gtest.h>

#include "kit/ui/application.h"
#include "kit/ui/screen.h"
#include "view_fixture.h"

namespace {

using kit::Application;
using kit::ApplicationState;
using kit::EventSubtype;
using kit::Json;
using kit::View;
using kit::ViewPtr;
using Strings = std::vector<std::string>;

struct LoggingDelegate : kit::ApplicationDelegate, kit::Responder {
    using kit::Responder::Responder;
    Strings log;
    Json options;
    bool didFinishLaunching(Application&, const kit::LaunchOptions& o) override {
        options = o;
        log.push_back("launched");
        return true;
    }
    bool handleOpenURL(Application&, const std::string& url) override {
        log.push_back("handle " + url);
        return true;
    }
    bool openURL(Application&, const std::string& url, const std::string& source,
                 const Json&) override {
        log.push_back("open " + url + " from " + source);
        return source == "com.example.friend";
    }
    void didReceiveRemoteNotification(Application&, const Json& payload) override {
        log.push_back("push " + payload.dump());
    }
    void willResignActive(Application&) override { log.push_back("willResignActive"); }
    void didEnterBackground(Application&) override { log.push_back("didEnterBackground"); }
    void willEnterForeground(Application&) override { log.push_back("willEnterForeground"); }
    void didBecomeActive(Application&) override { log.push_back("didBecomeActive"); }
    void motionBegan(EventSubtype m) override {
        log.push_back(m == EventSubtype::MotionShake ? "delegate shake began" : "motion");
    }
};

class ViewApplicationTest : public viewtest::ViewFixture {};

TEST_F(ViewApplicationTest, LaunchLifecycleAndURLsReachTheDelegate) {
    auto delegate = kit::make<LoggingDelegate>();
    Application& app = Application::shared();
    app.setDelegate(delegate);
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    Json options = {{kit::kLaunchOptionsRemoteNotificationKey, {{"type", 1}}}};
    EXPECT_TRUE(app.launch(options));
    EXPECT_EQ(delegate->options, options);
    EXPECT_EQ(app.launchOptions(), options);
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);

    app.setApplicationState(ApplicationState::Background);
    app.setApplicationState(ApplicationState::Active);
    EXPECT_EQ(delegate->log,
              (Strings{"launched", "didBecomeActive", "willResignActive", "didEnterBackground",
                       "willEnterForeground", "didBecomeActive"}));

    delegate->log.clear();
    EXPECT_TRUE(app.openURL("wx://pay", "com.example.friend"));
    EXPECT_FALSE(app.openURL("wx://pay", "com.example.other"));
    EXPECT_TRUE(app.openURL("wx://back"));
    app.receiveRemoteNotification({{"id", 3}});
    EXPECT_EQ(delegate->log, (Strings{"open wx://pay from com.example.friend",
                                      "open wx://pay from com.example.other", "handle wx://back",
                                      "push {\"id\":3}"}));

    app.setApplicationIconBadgeNumber(4);
    app.setApplicationSupportsShakeToEdit(true);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 4);
    EXPECT_TRUE(app.applicationSupportsShakeToEdit());
}

TEST_F(ViewApplicationTest, WindowsKeyWindowAndRootView) {
    Application& app = Application::shared();
    kit::WindowPtr w = kit::Window::make();
    EXPECT_EQ(w->frame(), kit::Screen::main().bounds());
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(app.windows().empty());
    w->makeKeyAndVisible();
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(app.keyWindow(), w);
    EXPECT_EQ(app.windows(), std::vector<kit::WindowPtr>{w});

    ViewPtr content = View::make();
    ViewPtr toast = View::make({10, 10, 10, 10});
    w->addSubview(toast);
    w->setRootView(content);
    EXPECT_EQ(w->subviews().front(), content);  // below what the window already shows
    EXPECT_EQ(content->frame(), w->bounds());
    ViewPtr other = View::make();
    w->setRootView(other);
    EXPECT_EQ(content->superview(), nullptr);
    EXPECT_EQ(w->subviews().front(), other);
    EXPECT_EQ(w->rootView(), other);

    // The window ends the responder chain at the application, then its delegate.
    auto delegate = kit::make<LoggingDelegate>();
    app.setDelegate(delegate);
    EXPECT_EQ(w->nextResponder(), Application::sharedPtr());
    EXPECT_EQ(app.nextResponder(), delegate);

    w->setHidden(true);
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(app.keyWindow(), nullptr);
}

TEST_F(ViewApplicationTest, ShakeGoesToTheFirstResponderAndUpTheChain) {
    struct Screen : View {
        using View::View;
        Strings* log = nullptr;
        bool wants = true;
        bool handles = true;
        bool canBecomeFirstResponder() const override { return wants; }
        void motionBegan(EventSubtype m) override {
            if (!handles) return Responder::motionBegan(m);
            log->push_back(m == EventSubtype::MotionShake ? "screen shake began" : "other");
        }
        void motionEnded(EventSubtype) override { log->push_back("screen shake ended"); }
    };
    auto delegate = kit::make<LoggingDelegate>();
    Application& app = Application::shared();
    app.setDelegate(delegate);
    kit::WindowPtr w = showWindow();
    auto screen = kit::make<Screen>();
    screen->log = &delegate->log;
    w->addSubview(screen);

    // No first responder: the key window's chain, ending at the delegate.
    app.sendShake();
    EXPECT_EQ(delegate->log, Strings{"delegate shake began"});

    delegate->log.clear();
    EXPECT_TRUE(screen->becomeFirstResponder());
    EXPECT_TRUE(screen->isFirstResponder());
    app.sendShake();
    EXPECT_EQ(delegate->log, (Strings{"screen shake began", "screen shake ended"}));

    // Not handled: passed up to the delegate.
    delegate->log.clear();
    screen->handles = false;
    app.sendShake();
    EXPECT_EQ(delegate->log, (Strings{"delegate shake began", "screen shake ended"}));

    // Resigned: no longer the target.
    delegate->log.clear();
    screen->handles = true;
    EXPECT_TRUE(screen->resignFirstResponder());
    EXPECT_EQ(kit::Responder::firstResponder(), nullptr);
    app.sendShake();
    EXPECT_EQ(delegate->log, Strings{"delegate shake began"});

    // A responder that cannot become first responder stays out.
    screen->wants = false;
    EXPECT_FALSE(screen->becomeFirstResponder());
    EXPECT_EQ(kit::Responder::firstResponder(), nullptr);
}

TEST_F(ViewApplicationTest, ScreenPresetsSetSizeScaleAndIdiom) {
    kit::Screen& screen = kit::Screen::main();
    screen.configure({414, 736}, 3, kit::UserInterfaceIdiom::Phone);
    EXPECT_EQ(screen.bounds(), (kit::Rect{0, 0, 414, 736}));
    EXPECT_EQ(screen.scale(), 3);
    EXPECT_EQ(kit::screenScale(), 3);  // images follow the screen
    screen.configure({768, 1024}, 2, kit::UserInterfaceIdiom::Pad);
    EXPECT_EQ(screen.idiom(), kit::UserInterfaceIdiom::Pad);
    EXPECT_EQ(kit::Window::make()->bounds().size, (kit::Size{768, 1024}));
}

}  // namespace
