// A small app in the desktop host, for the window test (desktop_host_test.sh): two screens, a
// button on each, a shake counter and a page opened in a web view. Everything it sees is written
// to standard error as "driver: ..." lines for the test to wait on.
//
//   desktop_host_driver [--device NAME] [--url URL] [--cookie NAME=VALUE]
//
// Screen A (orange) has a "Next" button in its middle that slides in screen B (blue). Screen B
// has an "Open page" button in its middle that opens URL in a web view below a 64-point bar.
// A shake plays the vibration and writes out the cookie jar. --cookie puts a cookie for the URL's
// host into the shared jar before the page is opened; when a load finishes the jar's cookies are
// written out.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/foundation/log.h"
#include "kit/host/desktop_host.h"
#include "kit/media/system_sound.h"
#include "kit/net/cookie_jar.h"
#include "kit/net/url.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/screen.h"
#include "kit/ui/web_view.h"
#include "kit/ui/window.h"

namespace {

struct DriverOptions {
    std::string url;
    std::string cookie;
};

void say(const std::string& line) {
    kit::logLine("driver: " + line);
}

class DriverDelegate : public kit::Responder,
                       public kit::ApplicationDelegate,
                       public kit::WebViewDelegate {
  public:
    explicit DriverDelegate(DriverOptions options) : options_(std::move(options)) {}

    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override {
        const kit::Rect bounds = kit::Screen::main().bounds();
        window_ = kit::Window::make(bounds);
        window_->setBackgroundColor(kit::Color::black());
        showScreenA();
        window_->makeKeyAndVisible();
        say("launched");
        return true;
    }

    void motionEnded(kit::EventSubtype motion) override {
        if (motion != kit::EventSubtype::MotionShake) return;
        ++shakes_;
        say("shake " + std::to_string(shakes_));
        if (shakeLabel_) shakeLabel_->setText("Shakes: " + std::to_string(shakes_));
        kit::playSystemSound(kit::kSystemSoundVibrate);
        sayJar();
    }

    void didStartLoad(kit::WebView& view) override { say("page started " + view.currentUrl()); }
    void didFinishLoad(kit::WebView& view) override {
        say("page finished title \"" + view.title() + "\"");
        sayJar();
    }
    void titleDidChange(kit::WebView& view) override { say("page title \"" + view.title() + "\""); }
    void didFailLoad(kit::WebView&, const kit::Error& error) override {
        say("page failed " + std::to_string(error.code) + " " + error.description);
    }

  private:
    static void sayJar() {
        std::string jar;
        for (const kit::Cookie& c : kit::CookieJar::shared().allCookies()) {
            jar += " " + c.name + "=" + c.value;
        }
        say("jar" + jar);
    }

    kit::ViewPtr makeScreen(const kit::Color& color, const std::string& title,
                            const std::string& buttonTitle, std::function<void()> action) {
        const kit::Rect bounds = kit::Screen::main().bounds();
        kit::ViewPtr screen = kit::View::make(bounds);
        screen->setBackgroundColor(color);
        kit::LabelPtr label = kit::Label::make({{0, 80}, {bounds.size.width, 40}});
        label->setText(title);
        label->setFont(kit::Font::boldSystemFont(28));
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setTextColor(kit::Color::white());
        screen->addSubview(label);
        kit::ButtonPtr button = kit::Button::make(kit::ButtonType::Custom);
        button->setFrame({{bounds.size.width / 2 - 80, bounds.size.height / 2 - 30}, {160, 60}});
        button->setBackgroundColor(kit::Color::white(0.15));
        button->setTitle(buttonTitle);
        button->layer()->setCornerRadius(10);
        button->addTarget(kit::ControlEvent::TouchUpInside,
                          [action](kit::Control&, kit::ControlEvent) { action(); });
        button->addTarget(
            kit::ControlEvent::TouchUpOutside,
            [title](kit::Control&, kit::ControlEvent) { say("touch up outside on " + title); });
        screen->addSubview(button);
        return screen;
    }

    void showScreenA() {
        window_->setRootView(makeScreen(kit::Color::rgba(1, 0.55, 0), "Screen A", "Next",
                                        [this] { showScreenB(); }));
        say("screen A");
    }

    void showScreenB() {
        kit::ViewPtr screen = makeScreen(kit::Color::rgba(0.1, 0.3, 0.9), "Screen B", "Open page",
                                         [this] { openPage(); });
        const kit::Rect bounds = kit::Screen::main().bounds();
        shakeLabel_ = kit::Label::make({{0, bounds.size.height - 80}, {bounds.size.width, 30}});
        shakeLabel_->setText("Shakes: " + std::to_string(shakes_));
        shakeLabel_->setTextAlignment(kit::TextAlignment::Center);
        shakeLabel_->setTextColor(kit::Color::white());
        screen->addSubview(shakeLabel_);
        // Slides in from the right, so that frames follow the animation.
        screen->setCenter({bounds.size.width * 1.5, bounds.size.height / 2});
        window_->addSubview(screen);
        kit::View::animate(
            0.3,
            [screen, bounds] {
                screen->setCenter({bounds.size.width / 2, bounds.size.height / 2});
            },
            [this, screen](bool) {
                window_->setRootView(screen);
                say("screen B");
            });
    }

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
        const kit::Rect bounds = kit::Screen::main().bounds();
        kit::ViewPtr root = window_->rootView();
        webView_ = kit::WebView::make({{0, 64}, {bounds.size.width, bounds.size.height - 64}});
        webView_->setDelegate(std::static_pointer_cast<DriverDelegate>(shared_from_this()));
        root->addSubview(webView_);
        webView_->loadRequest(kit::UrlRequest::get(options_.url));
        say("page opening " + options_.url);
    }

    DriverOptions options_;
    kit::WindowPtr window_;
    kit::LabelPtr shakeLabel_;
    kit::WebViewPtr webView_;
    int shakes_ = 0;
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
        return std::make_shared<DriverDelegate>(options);
    });
}
