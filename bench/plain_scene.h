// The render benchmark's phone-sized scene drawn with plain Cairo calls (750 × 1334 pixels: rounded
// panels, stretched images, text, a gradient and a ring drawn at 70 %), and the geometry it shares
// with the layer-tree version of the same scene. Other benchmarks state their frames as a ratio
// against it.
#pragma once

#include <cairo.h>

#include <cmath>
#include <string>

#include "kit/graphics/color.h"
#include "kit/graphics/context.h"
#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"
#include "kit/graphics/path.h"
#include "kit/graphics/text.h"
#include "kit/ui/render.h"

namespace bench::plain {

// Sizes are in points; with kScale 2 a frame is 750 × 1334 pixels.
constexpr kit::Size kScreen{375, 667};
constexpr double kScale = 2;
constexpr int kRows = 12;

const kit::Color kPage = kit::Color::white(0.95);
const kit::Color kPanel = kit::Color::white();
const kit::Color kInk = kit::Color::rgba(0.1, 0.1, 0.1);
const kit::Color kRing = kit::Color::rgba(1, 0.54, 0.4);
const kit::Color kBar = kit::Color::rgba(0.2, 0.2, 0.25);

// Rows step 44 points from y 80 with 40-point panels, leaving 4-point gaps; row 11 spans 564 to
// 604, above the bar at 617.
inline kit::Rect rowPanel(int i) {
    return {10, 80 + i * 44.0, 355, 40};
}
// The icon sits 6 points in from the panel's left and 4 down, so its 32 points fit inside the
// 40-point panel.
inline kit::Rect rowIcon(int i) {
    return {16, 84 + i * 44.0, 32, 32};
}
// The label starts at x 56, 8 points right of the icon's edge at 48, and is centred vertically in
// the panel (90 to 110 inside 80 to 120).
inline kit::Rect rowLabel(int i) {
    return {56, 90 + i * 44.0, 290, 20};
}
inline std::string rowText(int i) {
    return "第 " + std::to_string(i + 1) + " 把  Dice round " + std::to_string(i + 1);
}
const kit::Rect kHeader{0, 0, 375, 64};
const kit::Rect kBarFrame{0, 617, 375, 50};
const kit::Point kRingCentre{320, 32};
constexpr double kRingRadius = 22;

inline kit::ImagePtr makeIcon() {
    kit::ImageContext ctx({64, 64}, false, kScale);
    ctx.fillPath(kit::Path::ellipse({2, 2, 60, 60}), kit::Color::rgba(0.9, 0.2, 0.2));
    ctx.fillPath(kit::Path::ellipse({20, 20, 24, 24}), kit::Color::white());
    return ctx.image();
}

inline kit::TextStyle labelStyle() {
    kit::TextStyle style;
    style.font = kit::Font::systemFont(15);
    style.color = kInk;
    return style;
}

// Starts at the top (−π/2) and runs a full turn, so a trim to 0.7 leaves the stroke from the top
// through 70 % of the circle.
inline kit::Path ringPath() {
    return kit::Path::arc(kRingCentre, kRingRadius, -M_PI / 2, 3 * M_PI / 2, true);
}

// Draws in the order of buildScene's layers (page, header, each row's panel, icon and label, ring,
// bar), so later shapes cover earlier ones in the same way in both versions.
inline void drawPlain(cairo_t* cr, const kit::Image& icon) {
    kPage.setSource(cr);
    cairo_paint(cr);

    // The same two colours as the header's gradient layer, running from the header's top edge to
    // its bottom edge.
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
        // Maps the icon's pixel rectangle onto the 32-point row icon; the save and restore keep
        // this transform from reaching the next row.
        cairo_scale(cr, r.width() / icon.pixelWidth(), r.height() / icon.pixelHeight());
        cairo_set_source_surface(cr, icon.surface(), 0, 0);
        // Pad extension keeps edge pixels from blending with transparency when the scaled picture
        // is filtered.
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

}  // namespace bench::plain
