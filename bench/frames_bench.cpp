// Frames of the real screens on the iphone6plus screen at 3x (1242 × 2208 pixels), drawn as the
// hosts draw them: every window of the application, cleared first, presentation values at the
// moment. The program runs as it does headless (AppDelegate, virtual time):
//
// - BM_HomeMenu: the home menu after start-up.
// - BM_PushMidway: the home menu pushing the dice game, half-way through the slide.
// - BM_DiceRing: the dice game with the ring round the cup half full (the open button held).
// - BM_DiceScratch: the dice game in a scratch mode with a scratch under way.
// - BM_RedEnvelopeTwoPlayer: a two-player red-envelope game with 50 rising views.
// - BM_DiceRingOnlyCup: the ring frame drawn again only within the cup's bounds, as a host that
//   draws only what changed would: against BM_DiceRing it shows what that would save.
//
// Each reports `median_ms`, the median time of one frame (target ≤ 4 ms on this machine). With
// FRAMES_BENCH_PNG_DIR set, the last frame of each is written there as <name>.png (to compare the
// pixels of two builds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "app/AppDelegate.h"
#include "bench/frame.h"
#include "dice/JGPCircularProgressView.h"
#include "dice/JGPMainPageViewController.h"
#include "dice/RWHDScratchView.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/host/screen_preset.h"
#include "kit/ui/application.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/render.h"
#include "kit/ui/screen.h"
#include "redenvelope/JGPPlayGameViewController.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program started on the iphone6plus screen, at its home menu.
class App {
  public:
    static App& shared() {
        static App app;
        return app;
    }

    kit::VirtualClock& clock() { return *clock_; }
    kit::NavigationControllerPtr nav() { return AppDelegate::current()->nav(); }
    const kit::ScreenPreset& screen() const { return screen_; }

    // Back to the home menu, nothing moving.
    void home() {
        nav()->popToRootViewController(false);
        clock_->advance(1);
        kit::Application::shared().layoutIfNeeded();
    }
    // Lets the screens run for `seconds` of virtual time.
    void run(double seconds) {
        clock_->advance(seconds);
        kit::Application::shared().layoutIfNeeded();
    }

  private:
    App() : screen_(*kit::screenPresetNamed("iphone6plus")) {
        setenv("PARTYGAME_RESOURCES", PG_RESOURCES_DIR, 0);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pg-frames-bench-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        kit::AppHome::setRoot(home_);
        kit::AppHome::prepare();
        kit::Screen::main().configure(screen_.size, screen_.scale, kit::UserInterfaceIdiom::Phone);
        kit::setScreenScale(screen_.scale);
        clock_ = std::make_shared<kit::VirtualClock>(1000.0, kit::RealClock().wallNow());
        kit::Clock::setCurrent(clock_);
        kit::RunLoop::main().adoptCurrentThreadAsMain();
        kit::Application& application = kit::Application::shared();
        application.setDelegate(kit::make<AppDelegate>());
        application.launch(kit::Json::object());
        run(6);  // past the start-up screens
    }
    ~App() { std::filesystem::remove_all(home_); }

    kit::ScreenPreset screen_;
    std::string home_;
    std::shared_ptr<kit::VirtualClock> clock_;
};

// Times frames drawn by `draw` into a screen-sized frame and reports their median.
template <class Draw>
void timeFrames(benchmark::State& state, const char* name, Draw draw) {
    const App& app = App::shared();
    bench::Frame frame(app.screen().size, app.screen().scale);
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame.clear();
        draw(frame.cr);
        cairo_surface_flush(frame.surface);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (const char* dir = std::getenv("FRAMES_BENCH_PNG_DIR")) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        cairo_surface_write_to_png(frame.surface, path.c_str());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}

void drawWindows(cairo_t* cr) {
    kit::Application::shared().renderWindows(cr, App::shared().clock().now());
}

// The dice game pushed without animation, its cup ready; scratching on when `scratch`.
std::shared_ptr<JGPMainPageViewController> openDiceGame(bool scratch) {
    App& app = App::shared();
    app.home();
    AppConfigurationManager::sharedInstance()->saveScratchState(scratch);
    auto game = JGPMainPageViewController::make();
    app.nav()->pushViewController(game, false);
    app.run(1);
    return game;
}

void BM_HomeMenu(benchmark::State& state) {
    App::shared().home();
    timeFrames(state, "BM_HomeMenu", drawWindows);
}
BENCHMARK(BM_HomeMenu)->Unit(benchmark::kMillisecond);

void BM_PushMidway(benchmark::State& state) {
    App& app = App::shared();
    app.home();
    app.nav()->pushViewController(JGPMainPageViewController::make(), true);
    app.run(kit::NavigationController::kTransitionDuration / 2);
    timeFrames(state, "BM_PushMidway", drawWindows);
    app.run(1);
}
BENCHMARK(BM_PushMidway)->Unit(benchmark::kMillisecond);

void BM_DiceRing(benchmark::State& state) {
    auto game = openDiceGame(false);
    game->circularProgressView()->longPress();
    App::shared().run(0.5);
    timeFrames(state, "BM_DiceRing", drawWindows);
    game->circularProgressView()->endPress();
}
BENCHMARK(BM_DiceRing)->Unit(benchmark::kMillisecond);

void BM_DiceRingOnlyCup(benchmark::State& state) {
    auto game = openDiceGame(false);
    const auto& cup = game->circularProgressView();
    cup->longPress();
    App::shared().run(0.5);
    const kit::Rect changed = cup->convertRectTo(cup->bounds(), nullptr);
    timeFrames(state, "BM_DiceRingOnlyCup", [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_rectangle(cr, changed.x(), changed.y(), changed.width(), changed.height());
        cairo_clip(cr);
        drawWindows(cr);
        cairo_restore(cr);
    });
    cup->endPress();
}
BENCHMARK(BM_DiceRingOnlyCup)->Unit(benchmark::kMillisecond);

void BM_DiceScratch(benchmark::State& state) {
    auto game = openDiceGame(true);
    const auto& cup = game->circularProgressView();
    cup->scrapingOpenAndOneKeyShuffle(true);
    App::shared().run(0.5);
    // A finger across the lid, still down.
    kit::Application& application = kit::Application::shared();
    const kit::Rect lid = cup->convertRectTo(cup->bounds(), nullptr);
    application.handleTouch(1, kit::TouchPhase::Began, {lid.x() + 60, lid.y() + 60});
    for (int i = 1; i <= 20; ++i) {
        application.handleTouch(1, kit::TouchPhase::Moved,
                                {lid.x() + 60 + i * 8, lid.y() + 60 + i * 6});
    }
    timeFrames(state, "BM_DiceScratch", drawWindows);
    application.cancelAllTouches();
}
BENCHMARK(BM_DiceScratch)->Unit(benchmark::kMillisecond);

void BM_RedEnvelopeTwoPlayer(benchmark::State& state) {
    App::shared().home();
    auto game = JGPPlayGameViewController::make();
    game->setSinglePlay(false);
    game->loadViewIfNeeded();
    kit::RunLoop::main().runPending();
    for (int i = 0; i < 25; ++i) game->showRedEvelope(1 + i % 4, i % 10 == 4);
    game->showAlphaView(false);
    kit::RunLoop::main().runPending();
    game->view()->setFrame(kit::Screen::main().bounds());
    game->view()->layoutIfNeeded();
    timeFrames(state, "BM_RedEnvelopeTwoPlayer", [&](cairo_t* cr) {
        kit::renderLayer(cr, *game->view()->layer(), App::shared().clock().now());
    });
}
BENCHMARK(BM_RedEnvelopeTwoPlayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
