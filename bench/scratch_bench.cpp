// Cost of scratching the dice cup: finger moves across a regular cup (314 points, the 414 × 736
// screen) at three pixels per point, each move followed by the frame of the cup that the host would
// draw, against the same work written with plain Cairo calls: each move's segment stroked onto a
// coverage surface of the cup's size, and the same frame (ring, floor, throw, lid, throw through the
// strokes) composited by hand.
//
// Counters: `ratio` = cup time over plain time for 200 moves (target ≤ 2.0); `growth` = the cost of
// the last 200 of 2,000 moves over that of the first 200 (target ≤ 1.5: a long scratch is as smooth
// as a short one); `plain_growth` the same by hand, which is what the larger wiped area costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/frame.h"
#include "dice/JGPCircularProgressView.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/application.h"
#include "kit/ui/render.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr kit::Size kScreen{414, 736};
constexpr double kScale = 3;
constexpr double kCupSide = 314;  // the screen's width less 100 points
constexpr double kCard = kCupSide - 10;
constexpr int kShortScratch = 200;
constexpr int kLongScratch = 2000;

// The i-th finger position of a scratch, in the cup's coordinates: a spiral of small steps (about
// 5 points apart, as a finger moves between events) that stays inside the card's circle.
kit::Point fingerAt(int i) {
    const double turn = i * 0.05;
    const double radius = 30 + std::fmod(i * 0.35, kCard / 2 - 40);
    return {kCupSide / 2 + radius * std::cos(turn), kCupSide / 2 + radius * std::sin(turn)};
}

// A cup-sized frame at the device scale.
struct Frame : bench::Frame {
    Frame() : bench::Frame({kCupSide, kCupSide}, kScale) {}
};

// The program's set-up: an app home for the settings the cup reads, the screen, a window holding
// the cup in play mode 2 with its lid ready to be scratched.
class Scene {
  public:
    Scene() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pg-scratch-bench-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        kit::AppHome::setRoot(home_);
        kit::RunLoop::main().adoptCurrentThreadAsMain();
        kit::Screen::main().configure(kScreen, kScale, kit::UserInterfaceIdiom::Phone);
        window_ = kit::Window::make();
        window_->makeKeyAndVisible();
        cup = JGPCircularProgressView::make({0, 0, kCupSide, kCupSide});
        window_->addSubview(cup);
        cup->scrapingOpenAndOneKeyShuffle(true);
    }
    ~Scene() {
        kit::Application::shared().reset();
        kit::AppHome::setRoot({});
        std::filesystem::remove_all(home_);
    }

    // A fresh card and a finger down at the scratch's start.
    void begin() {
        cup->scratchView()->reset();
        kit::Application::shared().handleTouch(1, kit::TouchPhase::Began, fingerAt(0));
    }
    void move(int i) {
        kit::Application::shared().handleTouch(1, kit::TouchPhase::Moved, fingerAt(i));
    }
    void end() { kit::Application::shared().cancelAllTouches(); }
    void drawFrame(Frame& frame) {
        frame.clear();
        kit::renderLayer(frame.cr, *cup->layer());
        cairo_surface_flush(frame.surface);
    }

    std::shared_ptr<JGPCircularProgressView> cup;

  private:
    std::string home_;
    kit::WindowPtr window_;
};

// The same scratch and frames by hand.
class PlainScratch {
  public:
    explicit PlainScratch(const JGPCircularProgressView& cup)
        : floor_(kit::Image::named("bottom_bg_monkey")),
          dice_(cup.diceImage()),
          lid_(cup.surfaceImage()),
          width_(cup.scratchView()->shapeLayer()->lineWidth()) {
        const int side = int(std::ceil(kCard * kScale));
        mask_ = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
        maskCr_ = cairo_create(mask_);
        cairo_scale(maskCr_, kScale, kScale);
        cairo_translate(maskCr_, -5, -5);
        cairo_set_line_width(maskCr_, width_);
        cairo_set_line_cap(maskCr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(maskCr_, CAIRO_LINE_JOIN_ROUND);
    }
    ~PlainScratch() {
        cairo_destroy(maskCr_);
        cairo_surface_destroy(mask_);
    }

    void begin() {
        cairo_save(maskCr_);
        cairo_set_operator(maskCr_, CAIRO_OPERATOR_CLEAR);
        cairo_paint(maskCr_);
        cairo_restore(maskCr_);
        last_ = fingerAt(0);
    }
    void move(int i) {
        const kit::Point p = fingerAt(i);
        cairo_move_to(maskCr_, last_.x, last_.y);
        cairo_line_to(maskCr_, p.x, p.y);
        cairo_stroke(maskCr_);
        cairo_surface_flush(mask_);
        last_ = p;
    }
    void drawFrame(Frame& frame) {
        cairo_t* cr = frame.cr;
        frame.clear();
        // The ring: a white disc and its white band.
        cairo_arc(cr, kCupSide / 2, kCupSide / 2, kCupSide / 2 - 2, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 12.5);
        cairo_stroke(cr);
        const kit::Rect inner{5, 5, kCard, kCard};
        floor_->drawInRect(cr, inner);
        dice_->drawInRect(cr, inner);
        // The card: the lid, and the throw through the strokes, inside the circle.
        cairo_save(cr);
        cairo_arc(cr, kCupSide / 2, kCupSide / 2, kCard / 2, 0, 2 * M_PI);
        cairo_clip(cr);
        lid_->drawInRect(cr, inner);
        // In the card's device pixels, where the coverage surface lies pixel for pixel.
        cairo_save(cr);
        cairo_translate(cr, 5, 5);
        cairo_scale(cr, 1 / kScale, 1 / kScale);
        cairo_pattern_t* throwPicture = cairo_pattern_create_for_surface(dice_->surface());
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, dice_->pixelWidth() / (kCard * kScale),
                                dice_->pixelHeight() / (kCard * kScale));
        cairo_pattern_set_matrix(throwPicture, &m);
        cairo_pattern_set_extend(throwPicture, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, throwPicture);
        cairo_mask_surface(cr, mask_, 0, 0);
        cairo_pattern_destroy(throwPicture);
        cairo_restore(cr);
        cairo_restore(cr);
        cairo_surface_flush(frame.surface);
    }

  private:
    kit::ImagePtr floor_, dice_, lid_;
    double width_;
    cairo_surface_t* mask_;
    cairo_t* maskCr_;
    kit::Point last_;
};

// 200 moves each way in every iteration, so that both meet the same machine conditions.
void BM_ScratchRatio(benchmark::State& state) {
    Scene scene;
    PlainScratch plain(*scene.cup);
    Frame frame;
    double cupSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        scene.begin();
        auto t0 = Clock::now();
        for (int i = 1; i <= kShortScratch; ++i) {
            scene.move(i);
            scene.drawFrame(frame);
        }
        auto t1 = Clock::now();
        scene.end();
        plain.begin();
        auto t2 = Clock::now();
        for (int i = 1; i <= kShortScratch; ++i) {
            plain.move(i);
            plain.drawFrame(frame);
        }
        auto t3 = Clock::now();
        cupSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    const double moves = double(state.iterations()) * kShortScratch;
    state.counters["cup_us_per_move"] = 1e6 * cupSeconds / moves;
    state.counters["plain_us_per_move"] = 1e6 * plainSeconds / moves;
    state.counters["ratio"] = plainSeconds > 0 ? cupSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ScratchRatio)->Unit(benchmark::kMillisecond);

// Per-move costs of the first and the last 200 moves of one long scratch, for the cup and, as a
// reference for what the growing wiped area alone costs, by hand.
template <class Scratch>
void timeLongScratch(Scratch& scratch, Frame& frame, double& firstSeconds, double& lastSeconds) {
    scratch.begin();
    for (int i = 1; i <= kLongScratch; ++i) {
        auto t0 = Clock::now();
        scratch.move(i);
        scratch.drawFrame(frame);
        const double spent = std::chrono::duration<double>(Clock::now() - t0).count();
        if (i <= kShortScratch) firstSeconds += spent;
        if (i > kLongScratch - kShortScratch) lastSeconds += spent;
    }
}

void BM_ScratchGrowth(benchmark::State& state) {
    Scene scene;
    PlainScratch plain(*scene.cup);
    Frame frame;
    double first = 0, last = 0, plainFirst = 0, plainLast = 0;
    for (auto _ : state) {
        timeLongScratch(scene, frame, first, last);
        scene.end();
        timeLongScratch(plain, frame, plainFirst, plainLast);
    }
    const double moves = double(state.iterations()) * kShortScratch;
    state.counters["first200_us_per_move"] = 1e6 * first / moves;
    state.counters["last200_us_per_move"] = 1e6 * last / moves;
    state.counters["growth"] = first > 0 ? last / first : 0;
    state.counters["plain_growth"] = plainFirst > 0 ? plainLast / plainFirst : 0;
}
BENCHMARK(BM_ScratchGrowth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
