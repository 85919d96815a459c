// Cost of drawing a frame through the layer tree, against the same primitives drawn with plain
// Cairo calls: a phone-sized scene (750 × 1334 pixels) of 40 layers with rounded panels, stretched
// images, text, a gradient and a ring whose stroke end is animated (drawn at 70 %). The `ratio`
// counter is layer time over plain time per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/frame.h"
#include "bench/plain_scene.h"
#include "kit/graphics/context.h"
#include "kit/graphics/text.h"
#include "kit/ui/gradient_layer.h"
#include "kit/ui/layer.h"
#include "kit/ui/render.h"
#include "kit/ui/shape_layer.h"

namespace {

using namespace bench::plain;


// Owns the layer tree; icon is the one image shared by all twelve icon layers and handed to
// drawPlain in BM_RenderRatio, and layerCount counts the root and each added sublayer: 1 + 1 + 12
// × 3 + 2 = 40.
struct Scene {
    kit::LayerPtr root;
    kit::ImagePtr icon;
    int layerCount = 0;
    double frameTime = 0;  // the moment the ring's animation stands at 70 %
};

Scene buildScene() {
    Scene s;
    s.icon = makeIcon();
    // Captures s by reference and uses s.root, so it may only be called after the root is made
    // below.
    auto add = [&s](const kit::LayerPtr& layer) {
        s.root->addSublayer(layer);
        ++s.layerCount;
    };
    s.root = kit::Layer::make();
    s.root->setFrame({{0, 0}, kScreen});
    s.root->setBackgroundColor(kPage);
    // Counts the root itself; add counts each sublayer.
    s.layerCount = 1;

    auto header = kit::GradientLayer::make();
    header->setFrame(kHeader);
    header->setColors({kit::Color::rgba(0.85, 0.1, 0.1), kit::Color::rgba(0.55, 0.05, 0.05)});
    add(header);

    for (int i = 0; i < kRows; ++i) {
        auto panel = kit::Layer::make();
        panel->setFrame(rowPanel(i));
        panel->setBackgroundColor(kPanel);
        panel->setCornerRadius(6);
        add(panel);

        auto icon = kit::Layer::make();
        icon->setFrame(rowIcon(i));
        icon->setContents(s.icon);
        add(icon);

        auto label = kit::Layer::make();
        label->setFrame(rowLabel(i));
        const std::string text = rowText(i);
        // The text is captured by value, so each handler keeps its own row's string after the loop
        // moves on.
        label->setDrawHandler([text](cairo_t* cr, const kit::Rect& bounds) {
            kit::drawText(cr, text, bounds, labelStyle());
        });
        add(label);
    }

    auto ring = kit::ShapeLayer::make();
    // A screen-sized frame lets the ring path use screen coordinates, as the plain scene's stroke
    // does.
    ring->setFrame({{0, 0}, kScreen});
    ring->setPath(ringPath());
    // A clear fill so only the stroke shows, matching the plain version, which only strokes.
    ring->setFillColor(kit::Color::clear());
    ring->setStrokeColor(kRing);
    ring->setLineWidth(6);
    ring->setLineCap(CAIRO_LINE_CAP_ROUND);
    kit::BasicAnimation fill("strokeEnd");
    fill.setFromValue(0.0);
    fill.setToValue(1.0);
    fill.setDuration(1.0);
    ring->addAnimation(fill, "fill");
    // Read back after addAnimation, from the animation the layer holds under "fill"; 0.7 s into
    // the 1-second run from 0 to 1.
    s.frameTime = ring->animationForKey("fill")->startTime() + 0.7;
    add(ring);

    auto bar = kit::Layer::make();
    bar->setFrame(kBarFrame);
    bar->setBackgroundColor(kBar);
    add(bar);
    return s;
}


// A screen-sized frame.
struct Frame : bench::Frame {
    // 375 × 667 points at scale 2.
    Frame() : bench::Frame(kScreen, kScale) {}
};

void BM_LayerTreeFrame(benchmark::State& state) {
    Scene scene = buildScene();
    Frame frame;
    for (auto _ : state) {
        frame.clear();
        // Renders at the fixed frameTime, so every iteration draws the ring at the same stage.
        kit::renderLayer(frame.cr, *scene.root, scene.frameTime);
        // Flushing inside the loop makes each frame's drawing finish within its timed iteration.
        cairo_surface_flush(frame.surface);
    }
    state.counters["layers"] = scene.layerCount;
}
BENCHMARK(BM_LayerTreeFrame)->Unit(benchmark::kMillisecond);

void BM_PlainCairoFrame(benchmark::State& state) {
    // Built outside the loop so that only drawing is timed.
    kit::ImagePtr icon = makeIcon();
    Frame frame;
    for (auto _ : state) {
        frame.clear();
        drawPlain(frame.cr, *icon);
        cairo_surface_flush(frame.surface);
    }
}
BENCHMARK(BM_PlainCairoFrame)->Unit(benchmark::kMillisecond);

// Both in turn in each iteration, so that they meet the same machine conditions.
void BM_RenderRatio(benchmark::State& state) {
    Scene scene = buildScene();
    Frame frame;
    using Clock = std::chrono::steady_clock;
    double layerSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        frame.clear();
        kit::renderLayer(frame.cr, *scene.root, scene.frameTime);
        cairo_surface_flush(frame.surface);
        auto t1 = Clock::now();
        frame.clear();
        // Uses the scene's own icon, so both halves draw the same image.
        drawPlain(frame.cr, *scene.icon);
        cairo_surface_flush(frame.surface);
        auto t2 = Clock::now();
        // Only the spans between the time stamps are summed, while the library's own per-iteration
        // time covers both halves.
        layerSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["layer_ms"] = 1000 * layerSeconds / n;
    state.counters["plain_ms"] = 1000 * plainSeconds / n;
    // Zero when the plain time is zero, rather than dividing by it.
    state.counters["ratio"] = plainSeconds > 0 ? layerSeconds / plainSeconds : 0;
}
BENCHMARK(BM_RenderRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
