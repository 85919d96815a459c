// A small app in the desktop host, for the window test (desktop_host_test.sh): two screens, a
// button on each, a shake counter and a page opened in the in-app browser. What it sees is
// written to standard error as "driver: ..." lines for the test to wait on (the host adds its
// own "desktop host: ..." lines).
//
//   desktop_host_driver [--device NAME] [--url URL] [--cookie NAME=VALUE]
//
// Screen A (orange) has a "Next" button in its middle that pushes screen B (blue). Screen B has
// an "Open page" button in its middle that presents URL in the in-app browser. A shake plays the
// vibration and writes out the cookie jar and the browser's title; the first shake after the
// page's title has come puts an alert over the page. --cookie puts a cookie for
// the URL's host into the shared jar before the page is opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/foundation/log.h"
#include "kit/host/desktop_host.h"
#include "kit/media/system_sound.h"
#include "kit/net/cookie_jar.h"
#include "kit/net/url.h"
#include "kit/services/in_app_browser.h"
#include "kit/ui/alert_view.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"

namespace {

struct DriverOptions {
    std::string url;
    std::string cookie;
};

void say(const std::string& line) {
    kit::logLine("driver: " + line);
}

// One coloured screen with a title and a button in its middle.
class ScreenController : public kit::ViewController {
  public:
    ScreenController(kit::MakeKey key, kit::Color color, std::string name, std::string buttonTitle,
                     std::function<void()> action)
        : kit::ViewController(key),
          color_(color),
          name_(std::move(name)),
          buttonTitle_(std::move(buttonTitle)),
          action_(std::move(action)) {}

    void loadView() override {
        const kit::Rect bounds = kit::Screen::main().bounds();
        kit::ViewPtr screen = kit::View::make(bounds);
        screen->setBackgroundColor(color_);
        kit::LabelPtr label = kit::Label::make({{0, 80}, {bounds.size.width, 40}});
        label->setText(name_);
        label->setFont(kit::Font::boldSystemFont(28));
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setTextColor(kit::Color::white());
        screen->addSubview(label);
        kit::ButtonPtr button = kit::Button::make(kit::ButtonType::Custom);
        button->setFrame({{bounds.size.width / 2 - 80, bounds.size.height / 2 - 30}, {160, 60}});
        button->setBackgroundColor(kit::Color::white(0.15));
        button->setTitle(buttonTitle_);
        button->layer()->setCornerRadius(10);
        std::function<void()> action = action_;
        button->addTarget(kit::ControlEvent::TouchUpInside,
                          [action](kit::Control&, kit::ControlEvent) { action(); });
        const std::string name = name_;
        button->addTarget(
            kit::ControlEvent::TouchUpOutside,
            [name](kit::Control&, kit::ControlEvent) { say("touch up outside on " + name); });
        screen->addSubview(button);
        shakeLabel_ = kit::Label::make({{0, bounds.size.height - 80}, {bounds.size.width, 30}});
        shakeLabel_->setTextAlignment(kit::TextAlignment::Center);
        shakeLabel_->setTextColor(kit::Color::white());
        screen->addSubview(shakeLabel_);
        setView(screen);
    }

    void viewDidAppear(bool) override { say(name_ + " shown"); }
    void showShakes(int shakes) {
        if (shakeLabel_) shakeLabel_->setText("Shakes: " + std::to_string(shakes));
    }

  private:
    kit::Color color_;
    std::string name_, buttonTitle_;
    std::function<void()> action_;
    kit::LabelPtr shakeLabel_;
};

class DriverDelegate : public kit::Responder, public kit::ApplicationDelegate {
  public:
    DriverDelegate(kit::MakeKey key, DriverOptions options)
        : kit::Responder(key), options_(std::move(options)) {}

    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override {
        window_ = kit::Window::make(kit::Screen::main().bounds());
        window_->setBackgroundColor(kit::Color::black());
        screenA_ = kit::make<ScreenController>(kit::Color::rgba(1, 0.55, 0), "Screen A", "Next",
                                               [this] { showScreenB(); });
        nav_ = kit::NavigationController::make(screenA_);
        nav_->setNavigationBarHidden(true);
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        say("launched");
        return true;
    }

    void motionEnded(kit::EventSubtype motion) override {
        if (motion != kit::EventSubtype::MotionShake) return;
        ++shakes_;
        say("shake " + std::to_string(shakes_));
        if (screenB_) screenB_->showShakes(shakes_);
        kit::playSystemSound(kit::kSystemSoundVibrate);
        std::string jar;
        for (const kit::Cookie& c : kit::CookieJar::shared().allCookies()) {
            jar += " " + c.name + "=" + c.value;
        }
        say("jar" + jar);
        if (browser_) say("browser title \"" + browser_->title() + "\"");
        // Once the page is up, a shake puts an alert over it.
        if (browser_ && browser_->webView()->title() == "Local Test Page" && !alertShown_) {
            alertShown_ = true;
            kit::AlertView::make("Over the page", "", nullptr, std::string("OK"))->show();
            say("alert shown");
        }
    }

  private:
    // Slides in from the right, so that frames follow an animation.
    void showScreenB() {
        screenB_ = kit::make<ScreenController>(kit::Color::rgba(0.1, 0.3, 0.9), "Screen B",
                                               "Open page", [this] { openPage(); });
        nav_->pushViewController(screenB_, true);
    }

    // The page in the in-app browser, presented in a navigation controller of its own.
    void openPage() {
        if (options_.url.empty()) {
            say("no page to open");
            return;
        }
        if (!options_.cookie.empty()) {
            const size_t eq = options_.cookie.find('=');
            std::optional<kit::Url> url = kit::Url::parse(options_.url);
            if (eq != std::string::npos && url) {
                kit::Cookie c;
                c.name = options_.cookie.substr(0, eq);
                c.value = options_.cookie.substr(eq + 1);
                c.domain = url->host;
                kit::CookieJar::shared().setCookie(c);
            }
        }
        browser_ = kit::InAppBrowser::make(options_.url);
        browser_->setLoadingBarTintColor(kit::Color::red());
        nav_->presentViewController(kit::NavigationController::make(browser_), true,
                                    [] { say("browser shown"); });
        say("page opening " + options_.url);
    }

    DriverOptions options_;
    kit::WindowPtr window_;
    kit::NavigationControllerPtr nav_;
    std::shared_ptr<ScreenController> screenA_, screenB_;
    kit::InAppBrowserPtr browser_;
    int shakes_ = 0;
    bool alertShown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    kit::DesktopHostOptions host;
    host.logEvents = true;
    DriverOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue) {
            std::optional<kit::ScreenPreset> preset = kit::screenPresetNamed(argv[++i]);
            if (!preset) {
                std::fprintf(stderr, "unknown device %s\n", argv[i]);
                return 2;
            }
            host.screen = *preset;
        } else if (arg == "--url" && hasValue) {
            options.url = argv[++i];
        } else if (arg == "--cookie" && hasValue) {
            options.cookie = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--device NAME] [--url URL] [--cookie NAME=VALUE]\n",
                         argv[0]);
            return 2;
        }
    }
    return kit::runDesktopHost(host, [options]() -> std::shared_ptr<kit::ApplicationDelegate> {
        return kit::make<DriverDelegate>(options);
    });
}
