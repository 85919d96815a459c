// Occlusion culling: what the layers drawn later hide.
//
// Before a frame is drawn, one walk over the trees collects the device rectangles that layers
// cover wholly with opaque pixels (an opaque background, an opaque contents picture, the opaque
// area of a drawing), from layers that reach the target as they are drawn: axis-aligned, with
// opacity 1 and no mask on their way, cut to whole device pixels and to the superlayers that
// clip them. Each part of the frame (its background, a layer's shadow, its own drawing, its
// border) is then skipped where rectangles drawn after it cover it wholly, and clipped to the
// rest where they cover it in part. Pixels covered are replaced wholly by what covers them, so
// the frame is the same. Drawings recorded to make a shadow are never culled: the shadow is made
// of their ink.
//
// This file owns the device boxes that layers cover, the walk that collects them (Occlusion) and
// what the drawing walk asks of it (Unoccluded, HiddenBeneath, OcclusionSuspended,
// OcclusionScope).
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "kit/ui/render.h"
#include "kit/ui/render_internal.h"

namespace kit {
namespace render_detail {

thread_local constinit Occlusion* gOcclusion = nullptr;

namespace {

bool gOcclusionCulling = true;

}  // namespace

// Every device pixel the rectangle of user space (under `m`) touches, and one more all round.
Box outerBox(const cairo_matrix_t& m, const Rect& rect) {
    const Rect r = rect.standardized();
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point c : {Point(r.minX(), r.minY()), Point(r.maxX(), r.minY()), Point(r.minX(), r.maxY()),
                    Point(r.maxX(), r.maxY())}) {
        const double x = m.xx * c.x + m.xy * c.y + m.x0, y = m.yx * c.x + m.yy * c.y + m.y0;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (!(x0 <= x1) || !(y0 <= y1))
        return {-int(kFarthest), -int(kFarthest), int(kFarthest), int(kFarthest)};
    return {toPixel(x0, false) - 1, toPixel(y0, false) - 1, toPixel(x1, true) + 1,
            toPixel(y1, true) + 1};
}

namespace {

// The device pixels the rectangle (under `m`) covers wholly, shrunk by `margin` pixels; empty
// unless `m` keeps rectangles axis-aligned.
Box innerBox(const cairo_matrix_t& m, const Rect& rect, int margin) {
    if (m.xy != 0 || m.yx != 0) return {};
    const Rect r = rect.standardized();
    const double ax = m.xx * r.minX() + m.x0, bx = m.xx * r.maxX() + m.x0;
    const double ay = m.yy * r.minY() + m.y0, by = m.yy * r.maxY() + m.y0;
    if (!std::isfinite(ax) || !std::isfinite(bx) || !std::isfinite(ay) || !std::isfinite(by))
        return {};
    return {toPixel(std::min(ax, bx), true) + margin, toPixel(std::min(ay, by), true) + margin,
            toPixel(std::max(ax, bx), false) - margin, toPixel(std::max(ay, by), false) - margin};
}

// The device boxes a rounded rectangle (under `m`) covers wholly: without corners, the whole; with
// them, the band between the corners and strips of whole rows across the corners' heights, each
// as wide as the arcs let its farther row be (a pixel short of them, as Cairo draws an arc by
// chords).
std::vector<Box> innerBoxes(const cairo_matrix_t& m, const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rad = std::min({std::max(0.0, radius), r.width() / 2, r.height() / 2});
    const Box whole = innerBox(m, r, 0);
    if (rad <= 0 || whole.empty()) return {whole};
    // The rectangle and the corners' radii in device pixels (an ellipse when scaled unevenly).
    const double x0 = std::min(m.xx * r.minX(), m.xx * r.maxX()) + m.x0;
    const double x1 = std::max(m.xx * r.minX(), m.xx * r.maxX()) + m.x0;
    const double y0 = std::min(m.yy * r.minY(), m.yy * r.maxY()) + m.y0;
    const double y1 = std::max(m.yy * r.minY(), m.yy * r.maxY()) + m.y0;
    const double rx = rad * std::fabs(m.xx), ry = rad * std::fabs(m.yy);
    std::vector<Box> boxes;
    auto strip = [&](int top, int bottom, double farthest) {
        // `farthest`: how far the strip's rows reach beyond the corners' centres.
        const double t = std::clamp(farthest / ry, 0.0, 1.0);
        const double inset = rx - rx * std::sqrt(1 - t * t) + 1;
        const Box b{toPixel(x0 + inset, true), top, toPixel(x1 - inset, false), bottom};
        if (!b.empty()) boxes.push_back(b);
    };
    // Each edge between strips is rounded to a whole row once, the same way for the strips on
    // both sides of it (down towards the centre in the top corners, up in the bottom ones), so
    // that no row between two strips is left out; a strip's rows then reach no farther than its
    // outer edge.
    strip(toPixel(y0 + ry, true), toPixel(y1 - ry, false), 0);
    constexpr int kStrips = 8;  // per corner
    for (int i = 0; i < kStrips; ++i) {
        const double near = ry * i / kStrips, far = ry * (i + 1) / kStrips;
        strip(toPixel(y0 + ry - far, true), toPixel(y0 + ry - near, true), far);
        strip(toPixel(y1 - ry + near, false), toPixel(y1 - ry + far, false), far);
    }
    return boxes;
}

}  // namespace

// The box of the clip of `cr`, in device pixels.
Box clipBox(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    return {toPixel(x0, false), toPixel(y0, false), toPixel(x1, true), toPixel(y1, true)};
}

void RoundRect::narrowToCovered(int y, int* from, int* to) const {
    if (y < y0 || y + 1 > y1) {
        *to = *from;
        return;
    }
    // How far the row's farther edge reaches into the band of the corners.
    const double depth = std::max({0.0, y0 + ry - y, y + 1 - (y1 - ry)});
    const double t = std::clamp(depth / ry, 0.0, 1.0);
    const double inset = rx - rx * std::sqrt(1 - t * t) + 1;
    *from = std::max(*from, toPixel(x0 + inset, true));
    *to = std::min(*to, toPixel(x1 - inset, false));
}

namespace {

// The rounded rectangle a layer's rounded bounds are on the device, when `m` keeps them
// axis-aligned and the corners are round.
std::optional<RoundRect> roundOf(const cairo_matrix_t& m, const Rect& rect, double radius) {
    if (m.xy != 0 || m.yx != 0) return std::nullopt;
    const Rect r = rect.standardized();
    const double rad = std::min({std::max(0.0, radius), r.width() / 2, r.height() / 2});
    if (!(rad > 0)) return std::nullopt;
    const double ax = m.xx * r.minX() + m.x0, bx = m.xx * r.maxX() + m.x0;
    const double ay = m.yy * r.minY() + m.y0, by = m.yy * r.maxY() + m.y0;
    const RoundRect round{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
                          rad * std::fabs(m.xx), rad * std::fabs(m.yy)};
    if (!std::isfinite(round.x0) || !std::isfinite(round.x1) || !std::isfinite(round.y0) ||
        !std::isfinite(round.y1) || !(round.rx > 0) || !(round.ry > 0))
        return std::nullopt;
    return round;
}

}  // namespace

Occlusion::Occlusion(cairo_t* cr, const std::vector<const Layer*>& roots, double time,
                     bool ownGeometry) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const Clip frame{{clipBox(cr)}, clipBox(cr), {}};
    int counter = 0;
    for (const Layer* root : roots)
        collect(m, *root, time, ownGeometry ? Placing::Own : Placing::AtBoundsOrigin, frame, true,
                counter);
}
Occlusion::Occlusion(cairo_t* cr, const Layer& placedRoot, double time) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const Clip bitmap{{clipBox(cr)}, clipBox(cr), {}};
    int counter = 0;
    collect(m, placedRoot, time, Placing::Already, bitmap, true, counter);
}

bool Occlusion::over(Paint paint, const Box& box, std::vector<Box>& touching) const {
    for (const Occluder& o : occluders_) {
        if (o.time <= paint.time || !o.box.intersects(box)) continue;
        if (o.box.contains(box)) return true;
        touching.push_back(o.box);
    }
    return false;
}

bool Occlusion::hides(Paint paint, int left, int top, const InkBands& bands) const {
    Box ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const cairo_rectangle_int_t& b : bands.boxes)
        ink = {std::min(ink.x0, left + b.x), std::min(ink.y0, top + b.y),
               std::max(ink.x1, left + b.x + b.width), std::max(ink.y1, top + b.y + b.height)};
    if (ink.empty()) return true;
    const std::vector<InkSpan>& rows = bands.rows;
    std::vector<const Cover*> near;
    for (const Cover& c : covers_)
        if (c.time > paint.time && c.box.intersects(ink)) near.push_back(&c);
    if (near.empty()) return false;
    size_t last = 0;  // the cover of the row before is tried first
    auto covered = [&](size_t i) {
        if (rows[i].first > rows[i].last) return true;
        const int y = top + int(i), from = left + rows[i].first, to = left + rows[i].last + 1;
        for (size_t k = 0; k < near.size(); ++k) {
            const Cover& c = *near[(last + k) % near.size()];
            if (y < c.box.y0 || y >= c.box.y1 || from < c.box.x0 || to > c.box.x1) continue;
            int x0 = c.box.x0, x1 = c.box.x1;
            for (const RoundRect& round : c.rounds) round.narrowToCovered(y, &x0, &x1);
            if (x0 <= from && to <= x1) {
                last = (last + k) % near.size();
                return true;
            }
        }
        return false;
    };
    // A few rows across the whole first: a picture that shows is found out at once.
    constexpr size_t kStride = 16;
    for (size_t i = kStride / 2; i < rows.size(); i += kStride)
        if (!covered(i)) return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i % kStride != kStride / 2 && !covered(i)) return false;
    return true;
}

void Occlusion::collect(const cairo_matrix_t& parent, const Layer& model, double time,
                        Placing placing, const Clip& clip, bool opaquePath, int& counter) {
    std::shared_ptr<const Layer> presented = model.presentationLayer(time);
    const Layer& p = *presented;
    const double opacity = std::clamp(p.opacity(), 0.0, 1.0);
    if (p.isHidden() || opacity <= 0) return;
    cairo_matrix_t m = parent;
    if (placing == Placing::Own) {
        const AffineTransform t = p.transformToSuperlayer();
        if (!usableMatrix(t)) return;
        cairo_matrix_t own;
        cairo_matrix_init(&own, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_matrix_multiply(&m, &own, &parent);
        snapSliding(m, model, time);
    } else if (placing == Placing::AtBoundsOrigin) {
        cairo_matrix_t own;
        cairo_matrix_init_translate(&own, -p.bounds().origin.x, -p.bounds().origin.y);
        cairo_matrix_multiply(&m, &own, &parent);
    }
    const int order = counter++;
    nodes_[&model] = Node{order, order, presented};

    const bool opaque = opaquePath && opacity >= 1 && !p.mask();
    const Box near = outerBox(m, p.bounds());
    const bool onFrame = std::any_of(clip.boxes.begin(), clip.boxes.end(),
                                     [&](const Box& c) { return c.intersects(near); });
    if (opaque && onFrame) addOccluders(m, p, clip, 3 * order + 1);

    // Sublayers count where the layer's clip lets them through wholly.
    Clip inner;
    if (p.masksToBounds()) inner = clippedBy(m, p, clip);
    for (const LayerPtr& sub : model.sublayers())
        collect(m, *sub, time, Placing::Own, p.masksToBounds() ? inner : clip, opaque, counter);
    nodes_[&model].end = counter - 1;
}

Clip Occlusion::clippedBy(const cairo_matrix_t& m, const Layer& p, const Clip& clip) {
    Clip inner;
    for (const Box& c : clip.boxes)
        for (const Box& b : innerBoxes(m, p.bounds(), p.cornerRadius()))
            if (Box i = c.intersection(b); !i.empty()) inner.boxes.push_back(i);
    inner.bound = clip.bound.intersection(innerBox(m, p.bounds(), 0));
    inner.rounds = clip.rounds;
    if (std::optional<RoundRect> round = roundOf(m, p.bounds(), p.cornerRadius()))
        inner.rounds.push_back(*round);
    return inner;
}

void Occlusion::addOccluders(const cairo_matrix_t& m, const Layer& p, const Clip& clip, int time) {
    const Rect& b = p.bounds();
    auto add = [&](const std::vector<Box>& boxes, const std::vector<Box>& within) {
        for (const Box& box : boxes)
            for (const Box& w : within)
                if (Box i = box.intersection(w); !i.empty()) occluders_.push_back({time, i});
    };
    // The same area as one cover: a box within the clips' bounds and their rounded corners.
    auto cover = [&](const Box& box, const Clip& within, std::optional<RoundRect> round) {
        const Box covered = box.intersection(within.bound);
        if (covered.empty()) return;
        Cover c{time, covered, within.rounds};
        if (round) c.rounds.push_back(*round);
        covers_.push_back(std::move(c));
    };
    if (p.backgroundColor().a >= 1) {
        add(innerBoxes(m, b, p.cornerRadius()), clip.boxes);
        cover(innerBox(m, b, 0), clip, roundOf(m, b, p.cornerRadius()));
    }
    // Contents and drawing are clipped by the layer's own rounded bounds when it masks.
    const Clip own = p.masksToBounds() ? clippedBy(m, p, clip) : clip;
    if (p.contents() && p.contents()->isOpaque()) {
        add({innerBox(m, b, 0)}, own.boxes);
        cover(innerBox(m, b, 0), own, std::nullopt);
    }
    // A round drawing of its own (a shape's opaque disc) where the device keeps it round.
    if (m.xy == 0 && m.yx == 0)
        if (std::optional<Layer::RoundedArea> area =
                p.opaqueContentArea(std::min(std::fabs(m.xx), std::fabs(m.yy)))) {
            add(innerBoxes(m, area->rect, area->cornerRadius), own.boxes);
            cover(innerBox(m, area->rect, 0), own, roundOf(m, area->rect, area->cornerRadius));
        }
    if (p.opaqueAreaHandler()) {
        const Rect area = p.opaqueAreaHandler()(b);
        if (!area.isEmpty()) {
            add({innerBox(m, area, 0)}, own.boxes);
            cover(innerBox(m, area, 0), own, std::nullopt);
        }
    }
}

namespace {

cairo_region_t* region(const Box& b) {
    const cairo_rectangle_int_t r{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
    return cairo_region_create_rectangle(&r);
}

void subtract(cairo_region_t* from, const Box& b) {
    const cairo_rectangle_int_t r{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
    cairo_region_subtract_rectangle(from, &r);
}

double area(const Box& b) {
    return double(b.x1 - b.x0) * (b.y1 - b.y0);
}

double area(const cairo_region_t* r) {
    double total = 0;
    for (int i = 0, n = cairo_region_num_rectangles(r); i < n; ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(r, i, &rect);
        total += double(rect.width) * rect.height;
    }
    return total;
}

// The fewest covered pixels worth clipping a part for.
constexpr double kLeastClipped = 128 * 128;

}  // namespace

void Unoccluded::limit(const Occlusion& occlusion, Paint paint, const Box& box, const Box& clip) {
    cairo_t* cr = cr_;
    if (box.empty()) return;
    std::vector<Box> touching;
    if (occlusion.over(paint, box, touching)) {
        skip_ = true;
        return;
    }
    if (touching.empty()) return;
    cairo_region_t* left = region(box);
    for (const Box& t : touching) subtract(left, t);
    const double whole = area(box), shown = area(left);
    cairo_region_destroy(left);
    if (shown == 0) {
        skip_ = true;
        return;
    }
    // A clip costs more than it saves unless it keeps a good share of a part from being drawn.
    if (whole - shown < std::max(kLeastClipped, whole / 4)) return;
    // Clipped to all that is not covered (the part's own box may be a bound of its ink only).
    cairo_region_t* visible = region(clip);
    for (const Box& t : touching) subtract(visible, t);
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (int i = 0, n = cairo_region_num_rectangles(visible); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(visible, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(visible);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    clipped_ = true;
}

bool HiddenBeneath::hides(cairo_t* cr, int left, int top, const InkBands& ink) const {
    return cairo_get_target(cr) == target_ && gOcclusion == occlusion_ && !occlusion_->suspended &&
           occlusion_->hides(paint_, left, top, ink);
}

OcclusionScope::OcclusionScope(cairo_t* cr, const std::vector<const Layer*>& roots, double time,
                               bool ownGeometry)
    : previous_(gOcclusion) {
    if (gOcclusionCulling) occlusion_.emplace(cr, roots, time, ownGeometry);
    gOcclusion = occlusion_ ? &*occlusion_ : nullptr;
}

bool occlusionCulling() {
    return gOcclusionCulling;
}

}  // namespace render_detail

void setOcclusionCulling(bool on) {
    render_detail::gOcclusionCulling = on;
}

}  // namespace kit
