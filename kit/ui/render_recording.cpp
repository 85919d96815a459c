// Recordings: the ink of drawings kept to make a shadow of or to measure.
//
// Cairo bounds the ink of a recording by the clip alone where a group is painted into it (a group
// pushed on a recording is an unbounded recording of its own): without a clip it answers such ink
// with a negative size, which must not be taken for nothing drawn. So a group popped on a
// recording is painted within its own ink, and the recording of a shadowed tree is clipped to
// what can show.
//
// This file owns reading that ink: of a recording, of a group popped from one, and of a layer's
// own drawing (kept per change of the layer).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "kit/ui/render.h"
#include "kit/ui/render_internal.h"

namespace kit {
namespace render_detail {

std::optional<Rect> recordedInk(cairo_surface_t* recording) {
    double x, y, w, h;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    if (w < 0 || h < 0) return std::nullopt;
    if (w == 0 || h == 0) return Rect();
    return Rect(x, y, w, h);
}

void clipToInkOfGroup(cairo_t* cr, cairo_pattern_t* group) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_RECORDING)
        return;
    double dx = 0, dy = 0;
    cairo_surface_get_device_offset(surface, &dx, &dy);
    const std::optional<Rect> ink = recordedInk(surface);
    if (!ink || dx != 0 || dy != 0) return;
    if (ink->isEmpty()) {  // nothing drawn: nothing painted
        clipToDeviceRect(cr, 0, 0, 0, 0);
        return;
    }
    // The group's space -> the user space it was popped in -> device space.
    cairo_matrix_t toDevice, fromGroup;
    cairo_pattern_get_matrix(group, &fromGroup);
    if (cairo_matrix_invert(&fromGroup) != CAIRO_STATUS_SUCCESS) return;
    cairo_get_matrix(cr, &toDevice);
    cairo_matrix_multiply(&toDevice, &fromGroup, &toDevice);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point c : {Point(ink->minX(), ink->minY()), Point(ink->maxX(), ink->minY()),
                    Point(ink->minX(), ink->maxY()), Point(ink->maxX(), ink->maxY())}) {
        double x = c.x, y = c.y;
        cairo_matrix_transform_point(&toDevice, &x, &y);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    clipToDeviceRect(cr, x0, y0, x1, y1);
}

}  // namespace render_detail

using render_detail::kFarthest;
using render_detail::recordedInk;

Rect inkOfOwnDrawing(const Layer& layer) {
    cairo_surface_t* probe = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rc = cairo_create(probe);
    if (layer.drawHandler()) {
        cairo_save(rc);
        layer.drawHandler()(rc, layer.bounds());
        cairo_restore(rc);
    }
    layer.drawContent(rc);
    cairo_destroy(rc);
    const std::optional<Rect> ink = recordedInk(probe);
    cairo_surface_destroy(probe);
    return ink ? *ink : Rect(-kFarthest, -kFarthest, 2 * kFarthest, 2 * kFarthest);
}

Rect keptInkOfOwnDrawing(const Layer& p) {
    if (!p.drawHandler() && typeid(p) == typeid(Layer)) return Rect();
    if (p.isPresentation()) return inkOfOwnDrawing(p);
    thread_local std::unordered_map<uint64_t, Rect> kept;
    auto it = kept.find(p.changeSerial());
    if (it != kept.end()) return it->second;
    const Rect ink = inkOfOwnDrawing(p);
    if (kept.size() >= 4096) kept.clear();
    kept.emplace(p.changeSerial(), ink);
    return ink;
}

}  // namespace kit
