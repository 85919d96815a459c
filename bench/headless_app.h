// The program as the benchmarks run it, as it runs headless: in a temporary app home (removed at
// the end) on a device's screen, on virtual time, its features connected and AppDelegate launched,
// then run past the start-up screens.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/AppFeatures.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/host/screen_preset.h"
#include "kit/ui/application.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"

namespace bench {

class HeadlessApp {
  public:
    // On the screen of the device named (an existing preset), in a home named after
    // `homePrefix`; `beforeLaunch`, when given, runs once all is set up, just before the launch.
    HeadlessApp(const char* device, const char* homePrefix,
                const std::function<void()>& beforeLaunch = {})
        : screen_(*kit::screenPresetNamed(device)) {
        setenv("PARTYGAME_RESOURCES", PG_RESOURCES_DIR, 0);
        std::string pattern =
            (std::filesystem::temp_directory_path() / (homePrefix + std::string("-XXXXXX")))
                .string();
        home_ = ::mkdtemp(pattern.data());
        kit::AppHome::setRoot(home_);
        kit::AppHome::prepare();
        kit::Screen::main().configure(screen_.size, screen_.scale, kit::UserInterfaceIdiom::Phone);
        kit::setScreenScale(screen_.scale);
        clock_ = std::make_shared<kit::VirtualClock>(1000.0, kit::RealClock().wallNow());
        kit::Clock::setCurrent(clock_);
        kit::RunLoop::main().adoptCurrentThreadAsMain();
        connectAppFeatures();
        if (beforeLaunch) beforeLaunch();
        kit::Application& application = kit::Application::shared();
        application.setDelegate(kit::make<AppDelegate>());
        application.launch(kit::Json::object());
        run(6);  // past the start-up screens
    }
    ~HeadlessApp() { std::filesystem::remove_all(home_); }
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    kit::VirtualClock& clock() { return *clock_; }
    const kit::ScreenPreset& screen() const { return screen_; }
    kit::NavigationControllerPtr nav() { return AppDelegate::current()->nav(); }

    // Lets the screens run for `seconds` of virtual time.
    void run(double seconds) {
        clock_->advance(seconds);
        kit::Application::shared().layoutIfNeeded();
    }

  private:
    kit::ScreenPreset screen_;
    std::string home_;
    std::shared_ptr<kit::VirtualClock> clock_;
};

}  // namespace bench
