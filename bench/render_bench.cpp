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
#include "kit/graphics/context.h"
#include "kit/graphics/text.h"
#include "kit/ui/gradient_layer.h"
#include "kit/ui/layer.h"
#include "kit/ui/render.h"
#include "kit/ui/shape_layer.h"

namespace {

constexpr kit::Size kScreen{375, 667};
constexpr double kScale = 2;
constexpr int kRows = 12;

const kit::Color kPage = kit::Color::white(0.95);
const kit::Color kPanel = kit::Color::white();
const kit::Color kInk = kit::Color::rgba(0.1, 0.1, 0.1);
const kit::Color kRing = kit::Color::rgba(1, 0.54, 0.4);
const kit::Color kBar = kit::Color::rgba(0.2, 0.2, 0.25);

kit::Rect rowPanel(int i) {
    return {10, 80 + i * 44.0, 355, 40};
}
kit::Rect rowIcon(int i) {
    return {16, 84 + i * 44.0, 32, 32};
}
kit::Rect rowLabel(int i) {
    return {56, 90 + i * 44.0, 290, 20};
}
std::string rowText(int i) {
    return "第 " + std::to_string(i + 1) + " 把  Dice round " + std::to_string(i + 1);
}
const kit::Rect kHeader{0, 0, 375, 64};
const kit::Rect kBarFrame{0, 617, 375, 50};
const kit::Point kRingCentre{320, 32};
constexpr double kRingRadius = 22;

kit::ImagePtr makeIcon() {
    kit::ImageContext ctx({64, 64}, false, kScale);
    ctx.fillPath(kit::Path::ellipse({2, 2, 60, 60}), kit::Color::rgba(0.9, 0.2, 0.2));
    ctx.fillPath(kit::Path::ellipse({20, 20, 24, 24}), kit::Color::white());
    return ctx.image();
}

kit::TextStyle labelStyle() {
    kit::TextStyle style;
    style.font = kit::Font::systemFont(15);
    style.color = kInk;
    return style;
}

kit::Path ringPath() {
    return kit::Path::arc(kRingCentre, kRingRadius, -M_PI / 2, 3 * M_PI / 2, true);
}

struct Scene {
    kit::LayerPtr root;
    kit::ImagePtr icon;
    int layerCount = 0;
    double frameTime = 0;  // the moment the ring's animation stands at 70 %
};

Scene buildScene() {
    Scene s;
    s.icon = makeIcon();
    auto add = [&s](const kit::LayerPtr& layer) {
        s.root->addSublayer(layer);
        ++s.layerCount;
    };
    s.root = kit::Layer::make();
    s.root->setFrame({{0, 0}, kScreen});
    s.root->setBackgroundColor(kPage);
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
        label->setDrawHandler([text](cairo_t* cr, const kit::Rect& bounds) {
            kit::drawText(cr, text, bounds, labelStyle());
        });
        add(label);
    }

    auto ring = kit::ShapeLayer::make();
    ring->setFrame({{0, 0}, kScreen});
    ring->setPath(ringPath());
    ring->setFillColor(kit::Color::clear());
    ring->setStrokeColor(kRing);
    ring->setLineWidth(6);
    ring->setLineCap(CAIRO_LINE_CAP_ROUND);
    kit::BasicAnimation fill("strokeEnd");
    fill.setFromValue(0.0);
    fill.setToValue(1.0);
    fill.setDuration(1.0);
    ring->addAnimation(fill, "fill");
    s.frameTime = ring->animationForKey("fill")->startTime() + 0.7;
    add(ring);

    auto bar = kit::Layer::make();
    bar->setFrame(kBarFrame);
    bar->setBackgroundColor(kBar);
    add(bar);
    return s;
}

void drawPlain(cairo_t* cr, const kit::Image& icon) {
    kPage.setSource(cr);
    cairo_paint(cr);

    cairo_pattern_t* g = cairo_pattern_create_linear(0, kHeader.minY(), 0, kHeader.maxY());
    cairo_pattern_add_color_stop_rgba(g, 0, 0.85, 0.1, 0.1, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.55, 0.05, 0.05, 1);
    cairo_rectangle(cr, kHeader.x(), kHeader.y(), kHeader.width(), kHeader.height());
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);

    const kit::TextStyle style = labelStyle();
    for (int i = 0; i < kRows; ++i) {
        kit::appendRoundedRect(cr, rowPanel(i), 6);
        kPanel.setSource(cr);
        cairo_fill(cr);

        const kit::Rect r = rowIcon(i);
        cairo_save(cr);
        cairo_translate(cr, r.x(), r.y());
        cairo_scale(cr, r.width() / icon.pixelWidth(), r.height() / icon.pixelHeight());
        cairo_set_source_surface(cr, icon.surface(), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, icon.pixelWidth(), icon.pixelHeight());
        cairo_fill(cr);
        cairo_restore(cr);

        kit::drawText(cr, rowText(i), rowLabel(i), style);
    }

    ringPath().trimmed(0, 0.7).replay(cr);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    kRing.setSource(cr);
    cairo_stroke(cr);

    cairo_rectangle(cr, kBarFrame.x(), kBarFrame.y(), kBarFrame.width(), kBarFrame.height());
    kBar.setSource(cr);
    cairo_fill(cr);
}

// A screen-sized frame.
struct Frame : bench::Frame {
    Frame() : bench::Frame(kScreen, kScale) {}
};

void BM_LayerTreeFrame(benchmark::State& state) {
    Scene scene = buildScene();
    Frame frame;
    for (auto _ : state) {
        frame.clear();
        kit::renderLayer(frame.cr, *scene.root, scene.frameTime);
        cairo_surface_flush(frame.surface);
    }
    state.counters["layers"] = scene.layerCount;
}
BENCHMARK(BM_LayerTreeFrame)->Unit(benchmark::kMillisecond);

void BM_PlainCairoFrame(benchmark::State& state) {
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
        drawPlain(frame.cr, *scene.icon);
        cairo_surface_flush(frame.surface);
        auto t2 = Clock::now();
        layerSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["layer_ms"] = 1000 * layerSeconds / n;
    state.counters["plain_ms"] = 1000 * plainSeconds / n;
    state.counters["ratio"] = plainSeconds > 0 ? layerSeconds / plainSeconds : 0;
}
BENCHMARK(BM_RenderRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
