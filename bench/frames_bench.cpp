// Frames of the real screens on the iphone6plus screen at 3x (1242 × 2208 pixels), drawn as the
// hosts draw them: every window of the application, cleared first, presentation values at the
// moment. The program runs as it does headless (AppDelegate, virtual time):
//
// - BM_HomeMenu: the home menu after start-up.
// - BM_PushMidway: the home menu pushing the dice game, half-way through the slide.
// - BM_PushSliding: the same slide mid-way, each frame a 60th of a second after the one before.
// - BM_PushFirstFrames: the start of that push, a fresh dice game each time: the game made and
//   pushed (`make_ms`), then its first three frames a 60th of a second apart (`frame1_ms`..).
// - BM_DiceRing: the dice game with the ring round the cup half full (the open button held).
// - BM_DiceScratch: the dice game in a scratch mode with a scratch under way.
// - BM_RedEnvelopeTwoPlayer: a two-player red-envelope game with 50 rising views.
// - BM_DiceSpinner: the dice game in its long-press mode with the small wheel in the cup turning.
// - BM_DiceScratchDamaged: a finger scratching the lid, one move a frame (damaged frames only).
//
// The *Damaged cases draw the animated screens as the desktop host does after its first frame:
// frames a 60th of a second apart, each drawn only where it differs from the frame before
// (kit::FrameDamage). They also report `drawn_pct`, the share of the frame's pixels drawn again.
//
// Each reports `median_ms`, the median time of one frame (target ≤ 4 ms on this machine). With
// FRAMES_BENCH_PNG_DIR set, the last frame of each is written there as <name>.png (to compare the
// pixels of two builds), and the same frame drawn with nothing culled as <name>-unculled.png; with
// FRAMES_BENCH_NO_CULLING set the renderer draws what opaque layers cover too, the frame's clear
// included (kit::setOcclusionCulling). With FRAMES_BENCH_ITERATIONS=N set, each case times N
// frames and the dice fall the same way every run, so that two builds write the pictures of the
// same frames. Under `valgrind
// --tool=callgrind` with FRAMES_BENCH_COUNT=N set, each whole-frame case also dumps the
// instructions of N frames on their own.
#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PG_HAVE_CALLGRIND 1
#else
#define PG_HAVE_CALLGRIND 0
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "app/AppDelegate.h"
#include "app/AppFeatures.h"
#include "bench/frame.h"
#include "bench/headless_app.h"
#include "dice/JGPCircularProgressView.h"
#include "dice/JGPMainPageViewController.h"
#include "dice/RWHDScratchView.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/random.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/host/screen_preset.h"
#include "kit/ui/application.h"
#include "kit/ui/damage.h"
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

    kit::VirtualClock& clock() { return app_.clock(); }
    kit::NavigationControllerPtr nav() { return app_.nav(); }
    const kit::ScreenPreset& screen() const { return app_.screen(); }

    // Back to the home menu, nothing moving.
    void home() {
        nav()->popToRootViewController(false);
        run(1);
    }
    // Lets the screens run for `seconds` of virtual time.
    void run(double seconds) { app_.run(seconds); }

  private:
    App()
        : app_("iphone6plus", "pg-frames-bench", [] {
              if (std::getenv("FRAMES_BENCH_NO_CULLING")) kit::setOcclusionCulling(false);
              if (std::getenv("FRAMES_BENCH_ITERATIONS"))
                  kit::setRandomSourceForTesting(std::make_shared<kit::SeededRandomSource>(1));
          }) {}

    bench::HeadlessApp app_;
};

// Under callgrind with FRAMES_BENCH_COUNT=N set, counts the instructions of N frames drawn after
// five warm ones and dumps them on their own as `<name>` (callgrind_annotate the last dump):
// figures free of the machine's swings in speed.
void countInstructions(const char* name, const std::function<void()>& frame) {
#if PG_HAVE_CALLGRIND
    const char* count = std::getenv("FRAMES_BENCH_COUNT");
    if (!count || !RUNNING_ON_VALGRIND) return;
    for (int i = 0; i < 5; ++i) frame();
    CALLGRIND_ZERO_STATS;
    for (int i = std::max(1, std::atoi(count)); i > 0; --i) frame();
    CALLGRIND_DUMP_STATS_AT(name);
#else
    (void)name;
    (void)frame;
#endif
}

// Times frames drawn by `draw` into a screen-sized frame and reports their median. The frame is
// cleared first unless `draw` sets every pixel itself.
// `beforeFrame`, when given, runs before each timed frame, untimed.
template <class Draw>
void timeFrames(benchmark::State& state, const char* name, Draw draw, bool drawClears = false,
                const std::function<void()>& beforeFrame = {}) {
    const App& app = App::shared();
    bench::Frame frame(app.screen().size, app.screen().scale);
    countInstructions(name, [&] {
        if (beforeFrame) beforeFrame();
        if (!drawClears) frame.clear();
        draw(frame.cr);
        cairo_surface_flush(frame.surface);
    });
    std::vector<double> times;
    for (auto _ : state) {
        if (beforeFrame) beforeFrame();
        const auto t0 = Clock::now();
        if (!drawClears) frame.clear();
        draw(frame.cr);
        cairo_surface_flush(frame.surface);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (const char* dir = std::getenv("FRAMES_BENCH_PNG_DIR")) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        cairo_surface_write_to_png(frame.surface, path.c_str());
        // The same frame with nothing culled, to compare.
        kit::setOcclusionCulling(false);
        frame.clear();
        draw(frame.cr);
        cairo_surface_flush(frame.surface);
        kit::setOcclusionCulling(std::getenv("FRAMES_BENCH_NO_CULLING") == nullptr);
        const std::string unculled = std::string(dir) + "/" + name + "-unculled.png";
        cairo_surface_write_to_png(frame.surface, unculled.c_str());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}

// The windows over a cleared frame, as the hosts draw them.
void drawWindows(cairo_t* cr) {
    kit::Application::shared().renderWindows(cr, App::shared().clock().now(), kit::Color::clear());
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

// The dice game in a scratch mode, its lid ready to be scratched.
std::shared_ptr<JGPMainPageViewController> openScratchableDiceGame() {
    auto game = openDiceGame(true);
    game->circularProgressView()->scrapingOpenAndOneKeyShuffle(true);
    App::shared().run(0.5);
    return game;
}

// Every case: times in milliseconds; N frames with FRAMES_BENCH_ITERATIONS=N.
void frameCase(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    if (const char* n = std::getenv("FRAMES_BENCH_ITERATIONS"))
        b->Iterations(std::max(1, std::atoi(n)));
}

void BM_HomeMenu(benchmark::State& state) {
    App::shared().home();
    timeFrames(state, "BM_HomeMenu", drawWindows, true);
}
BENCHMARK(BM_HomeMenu)->Apply(frameCase);

void BM_PushMidway(benchmark::State& state) {
    App& app = App::shared();
    app.home();
    app.nav()->pushViewController(JGPMainPageViewController::make(), true);
    app.run(kit::NavigationController::kTransitionDuration / 2);
    timeFrames(state, "BM_PushMidway", drawWindows, true);
    app.run(1);
}
BENCHMARK(BM_PushMidway)->Apply(frameCase);

// The push mid-way as the window draws it while it slides: frames a 60th of a second apart (back
// and forth over two frames), each a new position of both screens.
void BM_PushSliding(benchmark::State& state) {
    App& app = App::shared();
    app.home();
    app.nav()->pushViewController(JGPMainPageViewController::make(), true);
    app.run(kit::NavigationController::kTransitionDuration / 2);
    const double mid = app.clock().now();
    int frame = 0;
    double time = mid;
    timeFrames(
        state, "BM_PushSliding",
        [&](cairo_t* cr) {
            kit::Application::shared().renderWindows(cr, time, kit::Color::clear());
        },
        true, [&] { time = mid + (frame++ % 2) / 60.0; });
    app.run(1);
}
BENCHMARK(BM_PushSliding)->Apply(frameCase);

// The first frames of a push from the home menu to a new dice game, as the window draws them: the
// game made and pushed, its views laid out, then frames a 60th of a second apart. Reports the
// median of each step; `cold_ms` is the first push of the run (its pictures drawn for the first
// time when no case before has shown the game).
void BM_PushFirstFrames(benchmark::State& state) {
    App& app = App::shared();
    const kit::ScreenPreset& screen = app.screen();
    bench::Frame frame(screen.size, screen.scale);
    constexpr int kFrames = 3;
    std::vector<double> make, frames[kFrames];
    double cold = -1;
    for (auto _ : state) {
        state.PauseTiming();
        app.home();
        state.ResumeTiming();
        auto t0 = Clock::now();
        app.nav()->pushViewController(JGPMainPageViewController::make(), true);
        kit::Application::shared().layoutIfNeeded();
        auto t1 = Clock::now();
        make.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        double total = make.back();
        for (int i = 0; i < kFrames; ++i) {
            if (i > 0) app.run(1 / 60.0);
            t0 = Clock::now();
            drawWindows(frame.cr);
            cairo_surface_flush(frame.surface);
            t1 = Clock::now();
            frames[i].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (getenv("KEPT_TIMES")) fprintf(stderr, "frame%d %.2f\n", i + 1, frames[i].back());
            total += frames[i].back();
        }
        if (cold < 0) cold = total;
    }
    app.run(1);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["make_ms"] = median(make);
    for (int i = 0; i < kFrames; ++i)
        state.counters["frame" + std::to_string(i + 1) + "_ms"] = median(frames[i]);
    state.counters["cold_ms"] = cold;
}
BENCHMARK(BM_PushFirstFrames)->Apply(frameCase);

void BM_DiceRing(benchmark::State& state) {
    auto game = openDiceGame(false);
    game->circularProgressView()->longPress();
    App::shared().run(0.5);
    timeFrames(state, "BM_DiceRing", drawWindows, true);
    game->circularProgressView()->endPress();
}
BENCHMARK(BM_DiceRing)->Apply(frameCase);

// Times frames drawn only where they differ from the frame before, frames a 60th of a second
// apart (the time goes back and forth over two frames, so that the screens stay where they are).
// `beforeFrame`, when given, runs before each frame, untimed (a finger moving on).
void timeDamagedFrames(benchmark::State& state, const char* name,
                       const std::function<void(int frame)>& beforeFrame = {}) {
    App& app = App::shared();
    const kit::ScreenPreset& screen = app.screen();
    bench::Frame frame(screen.size, screen.scale);
    const kit::Size pixels(cairo_image_surface_get_width(frame.surface),
                           cairo_image_surface_get_height(frame.surface));
    std::vector<kit::LayerPtr> roots;
    for (const auto& window : kit::Application::shared().windows()) roots.push_back(window->layer());
    kit::FrameDamage damage;
    const double start = app.clock().now();
    std::vector<double> times;
    double drawn = 0;
    int frames = 0;
    for (int i = 0; frames < 2 || state.KeepRunning(); ++i) {
        const double time = start + (i % 2) / 60.0;
        if (beforeFrame) beforeFrame(i);
        const auto t0 = Clock::now();
        const std::vector<kit::Rect> damaged =
            damage.update(roots, kit::AffineTransform::scale(screen.scale, screen.scale), pixels, time);
        cairo_save(frame.cr);
        cairo_identity_matrix(frame.cr);
        for (const kit::Rect& r : damaged) cairo_rectangle(frame.cr, r.x(), r.y(), r.width(), r.height());
        cairo_clip(frame.cr);
        cairo_scale(frame.cr, screen.scale, screen.scale);
        {
            kit::FrameDamage::Culling culling(damage, frame.surface, damaged);
            kit::Application::shared().renderWindows(frame.cr, time, kit::Color::clear());
        }
        cairo_restore(frame.cr);
        cairo_surface_flush(frame.surface);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (++frames <= 2) continue;  // the first frame is whole; the second differs from it
        times.push_back(ms);
        for (const kit::Rect& r : damaged) drawn += r.width() * r.height();
    }
    if (const char* dir = std::getenv("FRAMES_BENCH_PNG_DIR")) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        cairo_surface_write_to_png(frame.surface, path.c_str());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["drawn_pct"] =
        times.empty() ? 0 : 100 * drawn / times.size() / (pixels.width * pixels.height);
}

void BM_DiceRingDamaged(benchmark::State& state) {
    auto game = openDiceGame(false);
    game->circularProgressView()->longPress();
    App::shared().run(0.5);
    timeDamagedFrames(state, "BM_DiceRingDamaged");
    game->circularProgressView()->endPress();
}
BENCHMARK(BM_DiceRingDamaged)->Apply(frameCase);

// The dice game in its long-press mode, the wheel in the cup turning as while shaking.
std::shared_ptr<JGPMainPageViewController> openSpinningDiceGame() {
    auto store = AppConfigurationManager::sharedInstance();
    store->saveOneKeyState(true);
    auto game = openDiceGame(false);
    store->saveOneKeyState(false);
    const auto& cup = game->circularProgressView();
    kit::ViewPtr wheel = cup->viewWithTag(JGPCircularProgressView::kSpinnerContainerTag);
    while (wheel && !wheel->subviews().empty()) wheel = wheel->subviews().front();
    if (wheel) {
        auto turn = std::make_shared<kit::BasicAnimation>("transform.rotation");
        turn->setFromValue(0.0);
        turn->setToValue(2 * M_PI);
        turn->setDuration(1);
        turn->setRepeatCount(kit::kRepeatForever);
        wheel->layer()->addAnimation(*turn, "turn");
    }
    App::shared().run(0.25);
    return game;
}

void BM_DiceSpinner(benchmark::State& state) {
    auto game = openSpinningDiceGame();
    timeFrames(state, "BM_DiceSpinner", drawWindows, true);
}
BENCHMARK(BM_DiceSpinner)->Apply(frameCase);

void BM_DiceSpinnerDamaged(benchmark::State& state) {
    auto game = openSpinningDiceGame();
    timeDamagedFrames(state, "BM_DiceSpinnerDamaged");
}
BENCHMARK(BM_DiceSpinnerDamaged)->Apply(frameCase);

void BM_DiceScratch(benchmark::State& state) {
    auto game = openScratchableDiceGame();
    const auto& cup = game->circularProgressView();
    // A finger across the lid, still down.
    kit::Application& application = kit::Application::shared();
    const kit::Rect lid = cup->convertRectTo(cup->bounds(), nullptr);
    application.handleTouch(1, kit::TouchPhase::Began, {lid.x() + 60, lid.y() + 60});
    for (int i = 1; i <= 20; ++i) {
        application.handleTouch(1, kit::TouchPhase::Moved,
                                {lid.x() + 60 + i * 8, lid.y() + 60 + i * 6});
    }
    timeFrames(state, "BM_DiceScratch", drawWindows, true);
    application.cancelAllTouches();
}
BENCHMARK(BM_DiceScratch)->Apply(frameCase);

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
BENCHMARK(BM_RedEnvelopeTwoPlayer)->Apply(frameCase);

// A finger going round and round on the lid, a move of 8 points before each frame, each move
// wiping a new piece of the scratch card.
void BM_DiceScratchDamaged(benchmark::State& state) {
    auto game = openScratchableDiceGame();
    const auto& cup = game->circularProgressView();
    kit::Application& application = kit::Application::shared();
    const kit::Rect lid = cup->convertRectTo(cup->bounds(), nullptr);
    const kit::Point centre(lid.midX(), lid.midY());
    const double radius = lid.width() * 0.3;
    auto at = [&](int move) {
        const double angle = move * 8 / radius;
        return kit::Point(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    };
    application.handleTouch(1, kit::TouchPhase::Began, at(0));
    timeDamagedFrames(state, "BM_DiceScratchDamaged", [&](int frame) {
        application.handleTouch(1, kit::TouchPhase::Moved, at(frame + 1));
    });
    application.cancelAllTouches();
}
BENCHMARK(BM_DiceScratchDamaged)->Apply(frameCase);

}  // namespace

BENCHMARK_MAIN();
