// The red-envelope game's two costs that grow with the number of rising views:
//
// - BM_MovePass/N: one move pass over N envelope views (the pass on the main queue and the moves
//   it queues, drawing excluded); `per_view_us` is the cost per view, which stays flat when the
//   pass is linear in N.
// - BM_TwoPlayerFrame: a full frame of a two-player game with 50 rising views on the iphone6
//   screen at 2x, drawn through the layer tree, against the render benchmark's plain-Cairo scene
//   of the same size drawn in the same iteration; `ratio` is game frame time over plain time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/frame.h"
#include "bench/plain_scene.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/render.h"
#include "kit/ui/screen.h"
#include "redenvelope/JGPPlayGameViewController.h"
#include "ui/FrameExtension.h"

namespace {

using Clock = std::chrono::steady_clock;

// The iphone6 screen at 2x, the bundle of the source tree, an app home of its own.
void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("PARTYGAME_RESOURCES", PG_RESOURCES_DIR, 0);
    const std::string home =
        (std::filesystem::temp_directory_path() / "partygame-redenvelope-bench").string();
    std::filesystem::create_directories(home);
    kit::AppHome::setRoot(home);
    kit::Screen::main().configure(bench::plain::kScreen, bench::plain::kScale,
                                  kit::UserInterfaceIdiom::Phone);
    kit::setScreenScale(bench::plain::kScale);
    kit::RunLoop::main().adoptCurrentThreadAsMain();
}

// A game screen, set up, with `count` envelope views (pairs for two players) and its overlay away.
std::shared_ptr<JGPPlayGameViewController> makeGame(bool singlePlay, int count) {
    setUpOnce();
    auto game = JGPPlayGameViewController::make();
    game->setSinglePlay(singlePlay);
    game->loadViewIfNeeded();
    kit::RunLoop::main().runPending();
    const int placements = singlePlay ? count : count / 2;  // a pair each for two players
    for (int i = 0; i < placements; ++i) game->showRedEvelope(1 + i % 4, i % 10 == 4);
    game->showAlphaView(false);
    kit::RunLoop::main().runPending();
    game->view()->layoutIfNeeded();
    return game;
}

void BM_MovePass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto game = makeGame(true, count - 1);  // and the one that set-up placed
    // Far below the screen, so that no view leaves while the benchmark runs.
    for (const auto& envelope : game->redEnvelopeArray()) FrameExtension::setY(*envelope, 1e9);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        game->moveView();
        kit::RunLoop::main().runPending();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double perPass = seconds / double(state.iterations());
    state.counters["views"] = double(game->redEnvelopeArray().size());
    state.counters["per_pass_us"] = 1e6 * perPass;
    state.counters["per_view_us"] = 1e6 * perPass / double(game->redEnvelopeArray().size());
}
BENCHMARK(BM_MovePass)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_TwoPlayerFrame(benchmark::State& state) {
    auto game = makeGame(false, 48);  // and the pair that set-up placed
    // Spread the views over both play areas, as a game in full swing has them.
    const auto& envelopes = game->redEnvelopeArray();
    const double half = bench::plain::kScreen.height / 2;
    for (size_t i = 0; i < envelopes.size(); ++i) {
        FrameExtension::setY(*envelopes[i], -40 + double((i / 2) * 37 % int(half)));
    }
    game->gameTime(17);
    kit::RunLoop::main().runPending();
    const kit::Layer& root = *game->view()->layer();

    kit::ImagePtr icon = bench::plain::makeIcon();
    bench::Frame frame(bench::plain::kScreen, bench::plain::kScale);
    double gameSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame.clear();
        kit::renderLayer(frame.cr, root);
        cairo_surface_flush(frame.surface);
        const auto t1 = Clock::now();
        frame.clear();
        bench::plain::drawPlain(frame.cr, *icon);
        cairo_surface_flush(frame.surface);
        const auto t2 = Clock::now();
        gameSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["views"] = double(envelopes.size());
    state.counters["game_ms"] = 1000 * gameSeconds / n;
    state.counters["plain_ms"] = 1000 * plainSeconds / n;
    state.counters["ratio"] = plainSeconds > 0 ? gameSeconds / plainSeconds : 0;
}
BENCHMARK(BM_TwoPlayerFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
