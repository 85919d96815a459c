#include "kit/ui/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"
#include "kit/ui/damage.h"
#include "kit/ui/paint_layer.h"

namespace kit {

namespace {

bool usableMatrix(const AffineTransform& m) {
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(m.tx) &&
           std::isfinite(m.ty);
}

void applyMatrix(cairo_t* cr, const AffineTransform& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &cm);
}

// ---- Recordings: drawings kept to make a shadow of or to measure ----
//
// Cairo bounds the ink of a recording by the clip alone where a group is painted into it (a group
// pushed on a recording is an unbounded recording of its own): without a clip it answers such ink
// with a negative size, which must not be taken for nothing drawn. So a group popped on a
// recording is painted within its own ink, and the recording of a shadowed tree is clipped to
// what can show.

// The ink of a recording in its device space: empty when nothing is drawn, nullopt when cairo
// cannot bound it.
std::optional<Rect> recordedInk(cairo_surface_t* recording) {
    double x, y, w, h;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    if (w < 0 || h < 0) return std::nullopt;
    if (w == 0 || h == 0) return Rect();
    return Rect(x, y, w, h);
}

// When `group` was popped from a recording, clips `cr` to what it has drawn, so that painting it
// leaves ink the recording can bound; on other targets nothing.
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

// A layer whose position is animated at `time` slides: it is drawn with its origin on a whole
// device pixel (the nearest), so that while it moves its pictures are copied at the pixels they
// were resampled to, not resampled again at each frame's fraction of a pixel. Frames are shown at
// whole pixels anyway; at rest the layer is drawn where it is.
bool slidesAt(const Layer& model, double time) {
    if (!model.hasAnimations()) return false;
    for (const std::string& key : model.animationKeys()) {
        const auto animation = model.animationForKey(key);
        if (animation && animation->keyPath().starts_with("position") &&
            animation->isRunningAt(time))
            return true;
    }
    return false;
}

// Moves the origin of an axis-aligned matrix of a sliding layer to the nearest whole pixel.
void snapSliding(cairo_matrix_t& m, const Layer& model, double time) {
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || !std::isfinite(m.x0) ||
        !std::isfinite(m.y0) || !slidesAt(model, time))
        return;
    m.x0 = std::round(m.x0);
    m.y0 = std::round(m.y0);
}

// ---- Occlusion: what the layers drawn later hide ----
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

bool gOcclusionCulling = true;

// A box of whole device pixels.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(const Box& b) const {
        return x0 <= b.x0 && y0 <= b.y0 && b.x1 <= x1 && b.y1 <= y1;
    }
    bool intersects(const Box& b) const {
        return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1;
    }
    Box intersection(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
    Box unionWith(const Box& b) const {
        if (b.empty()) return *this;
        if (empty()) return b;
        return {std::min(x0, b.x0), std::min(y0, b.y0), std::max(x1, b.x1), std::max(y1, b.y1)};
    }
    Box grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// Device boxes stay within this, so that rounding never overflows an int.
constexpr double kFarthest = 1 << 24;

int toPixel(double v, bool up) {
    v = std::clamp(v, -kFarthest, kFarthest);
    return int(up ? std::ceil(v) : std::floor(v));
}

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

// The box of the clip of `cr`, in device pixels.
Box clipBox(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    return {toPixel(x0, false), toPixel(y0, false), toPixel(x1, true), toPixel(y1, true)};
}

}  // namespace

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

namespace {

// A rectangle with rounded corners in device space, axis-aligned (the corners' radii differ when
// scaled unevenly).
struct RoundRect {
    double x0, y0, x1, y1, rx, ry;

    // Narrows [*from, *to) to the columns of device row y it covers wholly, as innerBoxes counts
    // them (a pixel short of the arcs).
    void narrowToCovered(int y, int* from, int* to) const {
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
};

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

// What the superlayers let through wholly: boxes of whole pixels; and the same as the whole pixels
// within every clip's bounds and the rounded clips among them as they are (the boxes stop a
// staircase short of their arcs).
struct Clip {
    std::vector<Box> boxes;
    Box bound;
    std::vector<RoundRect> rounds;
};

// When a part of the frame is painted, counted along the walk: a layer's shadow at 3·order, its own
// drawing at 3·order + 1, its border at 3·end + 2 (after its sublayers: `end` is the order of the
// last layer of its tree); the frame's background at -1. An occluder counts for what is painted
// before it.
struct Paint {
    int time;
};
constexpr Paint kUnculled{INT_MIN};
constexpr Paint kBackground{-1};

class Occlusion {
  public:
    struct Node {
        int order = 0;
        int end = 0;
        std::shared_ptr<const Layer> presented;
    };

    // Collects the trees drawn by one render call on `cr`.
    Occlusion(cairo_t* cr, const std::vector<const Layer*>& roots, double time, bool ownGeometry) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const Clip frame{{clipBox(cr)}, clipBox(cr), {}};
        int counter = 0;
        for (const Layer* root : roots)
            collect(m, *root, time, ownGeometry ? Placing::Own : Placing::AtBoundsOrigin, frame,
                    true, counter);
    }
    // Collects one tree whose root `cr` already places (a tree drawn into its kept bitmap).
    Occlusion(cairo_t* cr, const Layer& placedRoot, double time) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const Clip bitmap{{clipBox(cr)}, clipBox(cr), {}};
        int counter = 0;
        collect(m, placedRoot, time, Placing::Already, bitmap, true, counter);
    }

    const Node* find(const Layer& model) const {
        auto it = nodes_.find(&model);
        return it == nodes_.end() ? nullptr : &it->second;
    }
    // Whether an occluder painted after `paint` touches `box`.
    bool anyOver(Paint paint, const Box& box) const {
        return std::any_of(occluders_.begin(), occluders_.end(), [&](const Occluder& o) {
            return o.time > paint.time && o.box.intersects(box);
        });
    }
    // Collects the occluders painted after `paint` that touch `box`; true, collecting no more,
    // when one covers it wholly.
    bool over(Paint paint, const Box& box, std::vector<Box>& touching) const {
        for (const Occluder& o : occluders_) {
            if (o.time <= paint.time || !o.box.intersects(box)) continue;
            if (o.box.contains(box)) return true;
            touching.push_back(o.box);
        }
        return false;
    }

    // Whether occluders painted after `paint` cover every inked pixel of a bitmap whose top left
    // lies at device pixel (left, top), each of its rows wholly by one of them. Rounded
    // occluders count as they are here, not as their staircase of boxes: a round picture under a
    // round lid of its size is hidden.
    bool hides(Paint paint, int left, int top, const InkBands& bands) const {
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

    int suspended = 0;  // drawing into a recording whose ink makes a shadow

  private:
    // A rectangle covered from a paint time on.
    struct Occluder {
        int time;
        Box box;
    };
    // The same with the rounded clips it lies in (and its own rounded corners) as they are.
    struct Cover {
        int time;
        Box box;
        std::vector<RoundRect> rounds;
    };

    // How a root's own geometry is applied: all of it (as its superlayer shows it), only its
    // bounds' origin (drawn in its own space), or none (the matrix given already places it).
    enum class Placing { Own, AtBoundsOrigin, Already };

    void collect(const cairo_matrix_t& parent, const Layer& model, double time, Placing placing,
                 const Clip& clip, bool opaquePath, int& counter) {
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

    // What the layer's rounded bounds let through of `clip`.
    static Clip clippedBy(const cairo_matrix_t& m, const Layer& p, const Clip& clip) {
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

    void addOccluders(const cairo_matrix_t& m, const Layer& p, const Clip& clip, int time) {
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

    std::unordered_map<const Layer*, Node> nodes_;
    std::vector<Occluder> occluders_;
    std::vector<Cover> covers_;
};

thread_local Occlusion* gOcclusion = nullptr;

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

// Limits what is drawn on `cr` while it lives to what no occluder painted after `paint` covers,
// for a part of the frame lying within the box `partBox()` answers (device pixels, asked only
// when an occluder may cover it); skip() when it is covered wholly. A part covered only a little
// is drawn whole.
class Unoccluded {
  public:
    template <class PartBox>
    Unoccluded(cairo_t* cr, Paint paint, PartBox partBox) : cr_(cr) {
        const Occlusion* occlusion = gOcclusion;
        if (paint.time == kUnculled.time || !occlusion || occlusion->suspended) return;
        const Box clip = clipBox(cr);
        if (!occlusion->anyOver(paint, clip)) return;
        const Box box = Box(partBox()).intersection(clip);
        if (box.empty()) return;
        std::vector<Box> touching;
        if (occlusion->over(paint, box, touching)) {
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
    ~Unoccluded() {
        if (clipped_) cairo_restore(cr_);
    }
    Unoccluded(const Unoccluded&) = delete;
    Unoccluded& operator=(const Unoccluded&) = delete;

    bool skip() const { return skip_; }

  private:
    cairo_t* cr_;
    bool skip_ = false;
    bool clipped_ = false;
};

// Answers pictures painted on the frame as a part of it (painted at `paint`) whether what is
// painted after it hides them wholly, while it lives (see HiddenInk); nothing is hidden outside a
// culled render call, in a recording, or on another target.
class HiddenBeneath final : public HiddenInk {
  public:
    HiddenBeneath(cairo_t* cr, Paint paint)
        : occlusion_(gOcclusion),
          target_(cairo_get_target(cr)),
          paint_(paint),
          scope_(paint.time != kUnculled.time && occlusion_ && !occlusion_->suspended ? this
                                                                                      : nullptr) {}
    bool hides(cairo_t* cr, int left, int top, const InkBands& ink) const override {
        return cairo_get_target(cr) == target_ && gOcclusion == occlusion_ &&
               !occlusion_->suspended && occlusion_->hides(paint_, left, top, ink);
    }

  private:
    const Occlusion* occlusion_;
    cairo_surface_t* target_;
    Paint paint_;
    HiddenInkScope scope_;
};

// Draws without culling while it lives (a recording whose ink makes a shadow).
struct OcclusionSuspended {
    OcclusionSuspended() {
        if (gOcclusion) ++gOcclusion->suspended;
    }
    ~OcclusionSuspended() {
        if (gOcclusion) --gOcclusion->suspended;
    }
};

struct KeptSlide {
    uint64_t signature = 0;
    cairo_matrix_t matrix{};  // the device matrix less its whole pixels
    cairo_surface_t* pixels = nullptr;
    InkBands bands;         // where the pixels are not transparent
    Box ink;                // the box of those pixels, within the bitmap
    int left = 0, top = 0;  // the bitmap's place, from the whole pixels of the matrix's origin
    unsigned render = 0;    // the render call that last drew it
    bool made = false;      // pixels made (null: it draws nothing)
    bool opaque = false;    // every pixel of the bitmap opaque: copied rather than blended
    bool direct = false;    // too large, or ink cairo cannot bound: drawn directly
    ~KeptSlide() {
        if (pixels) cairo_surface_destroy(pixels);
    }
};

struct KeptSlides {
    std::unordered_map<const Layer*, std::unique_ptr<KeptSlide>> slides;
    unsigned render = 0;  // the outermost render call under way
    int keeping = 0;      // drawing a kept bitmap: nothing within is kept apart
};
thread_local KeptSlides gKept;

// The occlusion of one render call, installed while it lives (a render call nested in a drawing
// has its own).
class OcclusionScope {
  public:
    OcclusionScope(cairo_t* cr, const std::vector<const Layer*>& roots, double time,
                   bool ownGeometry)
        : previous_(gOcclusion), outermost_(++depth() == 1) {
        if (outermost_) ++gKept.render;
        if (gOcclusionCulling) occlusion_.emplace(cr, roots, time, ownGeometry);
        gOcclusion = occlusion_ ? &*occlusion_ : nullptr;
    }
    ~OcclusionScope() {
        gOcclusion = previous_;
        --depth();
        // Sliding layers not drawn from a kept bitmap by this render call are kept no more. A
        // call drawing everything (culling off) neither uses nor drops them.
        if (outermost_ && occlusion_)
            std::erase_if(gKept.slides, [](const auto& s) { return s.second->render != gKept.render; });
    }
    OcclusionScope(const OcclusionScope&) = delete;
    OcclusionScope& operator=(const OcclusionScope&) = delete;

  private:
    static int& depth() {
        thread_local int calls = 0;
        return calls;
    }
    Occlusion* previous_;
    bool outermost_;
    std::optional<Occlusion> occlusion_;
};

// Three box blurs in a row approximate a Gaussian of deviation sigma (in pixels).
void boxSizesForGauss(double sigma, int radii[3]) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round(
        (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
    for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
}

// One box blur of radius r along rows or along columns, from src into dst (w × h values; outside
// counts as 0). Both directions walk memory row by row.
void boxBlur(const std::vector<float>& srcVec, std::vector<float>& dstVec, int w, int h, int r,
             bool horizontal) {
    const float* src = srcVec.data();
    float* dst = dstVec.data();
    const float scale = 1.0f / float(2 * r + 1);
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            const float* in = src + size_t(y) * w;
            float* out = dst + size_t(y) * w;
            float sum = 0;
            for (int i = 0; i <= r && i < w; ++i) sum += in[i];
            for (int x = 0; x < w; ++x) {
                out[x] = sum * scale;
                if (x + r + 1 < w) sum += in[x + r + 1];
                if (x - r >= 0) sum -= in[x - r];
            }
        }
        return;
    }
    thread_local std::vector<float> sums;
    sums.assign(size_t(w), 0.0f);
    float* colSum = sums.data();
    for (int i = 0; i <= r && i < h; ++i) {
        const float* in = src + size_t(i) * w;
        for (int x = 0; x < w; ++x) colSum[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        float* out = dst + size_t(y) * w;
        for (int x = 0; x < w; ++x) out[x] = colSum[x] * scale;
        if (y + r + 1 < h) {
            const float* in = src + size_t(y + r + 1) * w;
            for (int x = 0; x < w; ++x) colSum[x] += in[x];
        }
        if (y - r >= 0) {
            const float* in = src + size_t(y - r) * w;
            for (int x = 0; x < w; ++x) colSum[x] -= in[x];
        }
    }
}

// The deviation in device pixels of a layer's shadow blur, and the radii of the three boxes.
double shadowSigma(cairo_t* cr, const Layer& p) {
    double ux = 1, uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    return std::max(0.0, p.shadowRadius()) * std::hypot(ux, uy);
}

// The blurred alpha of what `drawing` (a recording) has drawn, as an A8 surface whose top left lies
// at (*left, *top) of the recording's device space; only ink within the device box
// (lx0, ly0)-(lx1, ly1) counts. Null when nothing is drawn there.
cairo_surface_t* blurredAlpha(cairo_surface_t* drawing, double sigma, double lx0, double ly0,
                              double lx1, double ly1, int* left, int* top) {
    int radii[3] = {0, 0, 0};
    if (sigma > 0.3) boxSizesForGauss(sigma, radii);
    const int margin = radii[0] + radii[1] + radii[2] + 1;
    const std::optional<Rect> ink = recordedInk(drawing);
    if (!ink && !(std::isfinite(lx0) && std::isfinite(ly0) && std::isfinite(lx1) &&
                  std::isfinite(ly1)))
        return nullptr;
    // Ink that cairo cannot bound counts wherever it is looked for.
    const Rect drawn = ink ? *ink : Rect(lx0, ly0, lx1 - lx0, ly1 - ly0);
    if (drawn.isEmpty()) return nullptr;
    const double ix = drawn.minX(), iy = drawn.minY(), iw = drawn.width(), ih = drawn.height();
    const int x0 = int(std::floor(std::max(ix, lx0))) - margin;
    const int y0 = int(std::floor(std::max(iy, ly0))) - margin;
    const int x1 = int(std::ceil(std::min(ix + iw, lx1))) + margin;
    const int y1 = int(std::ceil(std::min(iy + ih, ly1))) + margin;
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 2 * margin || h <= 2 * margin) return nullptr;

    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shadow);
        return nullptr;
    }
    cairo_t* sc = cairo_create(shadow);
    cairo_set_source_surface(sc, drawing, -x0, -y0);
    cairo_paint(sc);
    cairo_destroy(sc);
    cairo_surface_flush(shadow);

    if (radii[0] > 0) {
        unsigned char* data = cairo_image_surface_get_data(shadow);
        const int stride = cairo_image_surface_get_stride(shadow);
        // Kept between frames: fresh large buffers cost a page fault per page.
        thread_local std::vector<float> a, tmp;
        a.resize(std::max(a.size(), size_t(w) * h));
        tmp.resize(std::max(tmp.size(), size_t(w) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = data[y * stride + x];
        for (int r : radii) {
            if (r <= 0) continue;
            boxBlur(a, tmp, w, h, r, true);
            boxBlur(tmp, a, w, h, r, false);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data[y * stride + x] = static_cast<unsigned char>(
                    std::clamp(a[size_t(y) * w + x] + 0.5f, 0.0f, 255.0f));
        cairo_surface_mark_dirty(shadow);
    }
    *left = x0;
    *top = y0;
    return shadow;
}

// A shadow's blurred alpha kept between frames, and the same moved by a fraction of a device
// pixel (where the layer sits): a mask drawn at a fractional place is resampled for every pixel,
// which for a large shadow costs more than the rest of a frame, so the moved copy is kept too.
struct KeptShadow {
    cairo_surface_t* mask = nullptr;
    cairo_surface_t* moved = nullptr;  // the mask moved right and down by (dx, dy) of a pixel
    double dx = 0, dy = 0;

    void release() {
        if (mask) cairo_surface_destroy(mask);
        if (moved) cairo_surface_destroy(moved);
        mask = moved = nullptr;
    }
    // The mask to paint at a whole device pixel for a top left at (x, y); `*left` and `*top`
    // receive that pixel.
    cairo_surface_t* at(double x, double y, double* left, double* top) {
        *left = std::floor(x);
        *top = std::floor(y);
        const double fx = x - *left, fy = y - *top;
        if (fx == 0 && fy == 0) return mask;
        if (!moved || fx != dx || fy != dy) {
            if (moved) cairo_surface_destroy(moved);
            moved = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(mask) + 1,
                                               cairo_image_surface_get_height(mask) + 1);
            cairo_t* mc = cairo_create(moved);
            cairo_set_operator(mc, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(mc, mask, fx, fy);
            cairo_paint(mc);
            cairo_destroy(mc);
            cairo_surface_flush(moved);
            dx = fx;
            dy = fy;
        }
        return moved;
    }
};

// Paints a shadow mask whose top left is at a device point, shifted by the shadow's offset, where
// nothing painted after `paint` covers it.
void paintShadow(cairo_t* cr, const Layer& p, KeptShadow& kept, double x, double y, Paint paint) {
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double left = 0, top = 0;
    cairo_surface_t* mask = kept.at(x + ox, y + oy, &left, &top);
    const Box box{int(left), int(top), int(left) + cairo_image_surface_get_width(mask),
                  int(top) + cairo_image_surface_get_height(mask)};
    Unoccluded visible(cr, paint, [&] { return box; });
    if (visible.skip()) return;
    const Color c = p.shadowColor();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * std::clamp(p.shadowOpacity(), 0.0, 1.0));
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
}

// The device box of what may show on `cr` of a layer's drawing and of the shadow it casts: the
// clip, grown by the shadow's blur and offset.
Rect shadowedReach(cairo_t* cr, const Layer& p) {
    const double sigma = shadowSigma(cr, p);
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    const double reach = 3 * sigma + 2 + std::fabs(ox) + std::fabs(oy);
    return Rect(cx0 - reach, cy0 - reach, cx1 - cx0 + 2 * reach, cy1 - cy0 + 2 * reach);
}

// Draws the shadow of `drawing` (a recording made with the matrix `cr` has now) and then the
// drawing itself, each where nothing painted after it covers it. Only the drawn part of the
// recording within reach of the visible area is rasterised and blurred.
void drawWithShadow(cairo_t* cr, cairo_surface_t* drawing, const Layer& p, Paint shadowPaint,
                    Paint drawingPaint) {
    const Rect reach = shadowedReach(cr, p);
    int left = 0, top = 0;
    KeptShadow shadow;
    shadow.mask = blurredAlpha(drawing, shadowSigma(cr, p), reach.minX(), reach.minY(),
                               reach.maxX(), reach.maxY(), &left, &top);
    if (shadow.mask) paintShadow(cr, p, shadow, left, top, shadowPaint);
    shadow.release();

    // Painted within its ink only: an unbounded recording would otherwise be replayed over the
    // whole clip.
    const Rect ink = recordedInk(drawing).value_or(reach);
    if (ink.isEmpty()) return;
    const double ix = ink.minX(), iy = ink.minY(), iw = ink.width(), ih = ink.height();
    const Box inkBox{toPixel(ix, false), toPixel(iy, false), toPixel(ix + iw, true),
                     toPixel(iy + ih, true)};
    Unoccluded visible(cr, drawingPaint, [&] { return inkBox; });
    if (visible.skip()) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(ix), std::floor(iy), std::ceil(ix + iw) - std::floor(ix),
                    std::ceil(iy + ih) - std::floor(iy));
    cairo_clip(cr);
    cairo_set_source_surface(cr, drawing, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// A layer whose shadow depends only on its size, corner radius, background and border (a plain
// layer without contents, mask or sublayers, whose drawing, if any, draws nothing: a view that
// does not draw content of its own).
bool castsShapeShadow(const Layer& model, const Layer& p) {
    return typeid(p) == typeid(Layer) && model.sublayers().empty() && !p.contents() &&
           !p.mask() && keptInkOfOwnDrawing(p).isEmpty();
}

// Blurred shapes of plain layers, made once for each look and device size: the shadow of a plate
// under a moving or turning scene is then not blurred again for every frame.
class ShapeShadowCache {
  public:
    struct Key {
        double a, b, c, d;  // the device matrix without its translation
        double width, height, radius, background, border, borderAlpha, sigma;
        bool operator==(const Key&) const = default;
    };
    ~ShapeShadowCache() {
        for (Entry& e : entries_) e.shadow.release();
    }
    // The kept shadow and the top left of its mask relative to the layer's device origin; made
    // on a miss by `make`. Null when nothing is drawn.
    template <class Make>
    KeptShadow* find(const Key& key, int* left, int* top, Make make) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key) {
                entries_.splice(entries_.begin(), entries_, it);
                *left = it->left;
                *top = it->top;
                return &it->shadow;
            }
        }
        cairo_surface_t* mask = make(left, top);
        if (!mask) return nullptr;
        entries_.push_front(Entry{key, KeptShadow{mask}, *left, *top});
        if (entries_.size() > kCapacity) {
            entries_.back().shadow.release();
            entries_.pop_back();
        }
        return &entries_.front().shadow;
    }

  private:
    static constexpr size_t kCapacity = 32;
    struct Entry {
        Key key;
        KeptShadow shadow;
        int left, top;
    };
    std::list<Entry> entries_;
};

using Node = Occlusion::Node;

void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                     const Node* node);

void drawContentsImage(cairo_t* cr, const Image& image, const Rect& b) {
    const int pw = image.pixelWidth();
    const int ph = image.pixelHeight();
    if (pw <= 0 || ph <= 0 || b.isEmpty()) return;
    cairo_save(cr);
    cairo_translate(cr, b.origin.x, b.origin.y);
    cairo_scale(cr, b.size.width / pw, b.size.height / ph);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawLayer(cairo_t* cr, const Layer& model, double time, bool ownGeometry);

// A plain layer that shows nothing but its contents image, masked by a painting (a scratch card's
// hidden picture): the picture goes straight through the painting's coverage, without the two
// offscreen groups of a general mask, so that a scratch frame costs what it would by hand. False,
// drawing nothing, when the pair is not that simple.
bool drawContentsThroughPainting(cairo_t* cr, const Layer& model, const Layer& p,
                                 const Layer& mask) {
    const auto* painting = dynamic_cast<const PaintLayer*>(&mask);
    if (!painting || typeid(p) != typeid(Layer) || !model.sublayers().empty() || !p.contents() ||
        p.drawHandler() || !p.backgroundColor().isClear() ||
        (p.borderWidth() > 0 && !p.borderColor().isClear()) ||
        (p.masksToBounds() && p.cornerRadius() > 0)) {
        return false;
    }
    const Image& image = *p.contents();
    const Rect& b = p.bounds();
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || b.isEmpty()) return true;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    cairo_pattern_t* picture = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_extend(picture, CAIRO_EXTEND_PAD);
    // User space of the layer -> the picture's pixels.
    cairo_matrix_t toPixels;
    cairo_matrix_init_translate(&toPixels, -b.origin.x, -b.origin.y);
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, image.pixelWidth() / b.size.width,
                            image.pixelHeight() / b.size.height);
    cairo_matrix_multiply(&toPixels, &toPixels, &scale);
    cairo_pattern_set_matrix(picture, &toPixels);
    cairo_set_source(cr, picture);
    const bool painted = painting->paintSourceThroughPainting(cr);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
    return painted;
}

// The device box of what the layer draws of its own (background, contents, drawing).
Box ownBox(cairo_t* cr, const Layer& p) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (p.masksToBounds()) return outerBox(m, p.bounds());
    const bool drawsMore = p.drawHandler() || typeid(p) != typeid(Layer);
    // An animated copy is new at every frame: its ink is not kept, so it is bounded by what the
    // layer knows of its content, or by the clip.
    if (drawsMore && p.isPresentation()) {
        if (!p.drawHandler())
            if (std::optional<Rect> ink = p.contentInkBound())
                return outerBox(m, p.bounds().unionWith(*ink));
        return clipBox(cr);
    }
    return outerBox(m, drawsMore ? p.bounds().unionWith(keptInkOfOwnDrawing(p)) : p.bounds());
}

// The paints of a layer's shadow, its own drawing and what comes after its sublayers.
Paint shadowPaint(const Node* node) {
    return node ? Paint{3 * node->order} : kUnculled;
}
Paint ownPaint(const Node* node) {
    return node ? Paint{3 * node->order + 1} : kUnculled;
}
Paint afterTreePaint(const Node* node) {
    return node ? Paint{3 * node->end + 2} : kUnculled;
}

// Everything of the layer but its shadow, mask and opacity, in its coordinate space; with a
// node, each part only where nothing painted after it covers it.
void drawBody(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    const Rect& b = p.bounds();
    const double radius = p.cornerRadius();
    const bool clip = p.masksToBounds();
    auto clipToBounds = [&] {
        cairo_save(cr);
        cairo_new_path(cr);
        appendRoundedRect(cr, b, radius);
        cairo_clip(cr);
    };

    {
        Unoccluded visible(cr, ownPaint(node), [&] { return ownBox(cr, p); });
        if (!visible.skip()) {
            const HiddenBeneath hidden(cr, ownPaint(node));
            if (!p.backgroundColor().isClear()) {
                cairo_new_path(cr);
                appendRoundedRect(cr, b, radius);
                p.backgroundColor().setSource(cr);
                cairo_fill(cr);
            }
            if (clip) clipToBounds();
            if (p.contents()) drawContentsImage(cr, *p.contents(), b);
            if (p.drawHandler()) {
                cairo_save(cr);
                cairo_new_path(cr);
                p.drawHandler()(cr, b);
                cairo_restore(cr);
            }
            p.drawContent(cr);
            if (clip) cairo_restore(cr);
        }
    }

    if (!model.sublayers().empty()) {
        if (clip) clipToBounds();
        for (const LayerPtr& sub : model.sublayers()) drawLayer(cr, *sub, time, true);
        if (clip) cairo_restore(cr);
    }

    const double bw = p.borderWidth();
    if (bw > 0 && !p.borderColor().isClear()) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        Unoccluded visible(cr, afterTreePaint(node), [&] { return outerBox(m, b); });
        if (visible.skip()) return;
        cairo_new_path(cr);
        appendRoundedRect(cr, b.inset(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        cairo_set_line_width(cr, bw);
        p.borderColor().setSource(cr);
        cairo_stroke(cr);
    }
}

void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                     const Node* node) {
    thread_local ShapeShadowCache cache;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const double sigma = shadowSigma(cr, p);
    const ShapeShadowCache::Key key{ctm.xx,
                                    ctm.yx,
                                    ctm.xy,
                                    ctm.yy,
                                    p.bounds().size.width,
                                    p.bounds().size.height,
                                    p.cornerRadius(),
                                    p.backgroundColor().a,
                                    p.borderWidth(),
                                    p.borderColor().a,
                                    sigma};
    int left = 0, top = 0;
    KeptShadow* shadow = cache.find(key, &left, &top, [&](int* l, int* t) {
        // The body drawn with the device origin of the layer at 0.
        cairo_surface_t* drawing =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* rc = cairo_create(drawing);
        cairo_matrix_t m = ctm;
        m.x0 = m.y0 = 0;
        cairo_set_matrix(rc, &m);
        drawBody(rc, model, p, time, nullptr);
        cairo_destroy(rc);
        const double inf = std::numeric_limits<double>::infinity();
        cairo_surface_t* made = blurredAlpha(drawing, sigma, -inf, -inf, inf, inf, l, t);
        cairo_surface_destroy(drawing);
        return made;
    });
    if (shadow)
        paintShadow(cr, p, *shadow, ctm.x0 + left, ctm.y0 + top, shadowPaint(node));
}

// Draws a masked layer's own drawing where nothing covers it when that is a picture through a
// painting (drawContentsThroughPainting); true when nothing more is to be drawn.
bool drawnThroughPainting(cairo_t* cr, const Layer& model, const Layer& p, const Layer& mask,
                          const Node* node) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    Unoccluded visible(cr, ownPaint(node), [&] { return outerBox(m, p.bounds()); });
    if (visible.skip()) return model.sublayers().empty();
    return drawContentsThroughPainting(cr, model, p, mask);
}

void drawPlaced(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node);

// ---- Sliding and rasterized layers kept as one picture ----
//
// A layer that slides (see slidesAt) while nothing else of its tree changes, a screen pushed or
// popped, is drawn once into a bitmap of device pixels and copied from it in the frames after:
// its pictures, texts and shadows are not composed again at every frame. So is a layer that
// asks for it (shouldRasterize) while its tree stays still beside something that moves. A layer
// that starts to slide is kept from its first frame; otherwise (a rasterized layer, a tree that
// changed) from the second frame in a row that draws it unchanged (the same changes of every
// layer of the tree and its masks, no other animation running, the same scale and fraction of a
// pixel). It is dropped at the first render call with culling on that does not draw it so; a
// render call with culling off (a host checking its frames against frames drawn whole) neither
// uses nor drops it, so such a host compares the frames drawn from kept bitmaps too. The bitmap
// covers what the tree's geometry lets it reach (treeReach) and is drawn straight into, culled
// only by what the tree's own opaque layers cover; it is copied only within the box of its ink. A
// bitmap opaque in every pixel of that box (a screen) is copied over what lies beneath it rather
// than blended with it.

// The largest kept bitmap, in device pixels a side; larger trees are drawn directly.
constexpr int kLargestKept = 4096;

// Mixes the changes of every layer of the tree into `signature`; false when one of them (but the
// root's sliding) animates at `time`.
bool stillSignature(const Layer& layer, double time, bool root, uint64_t& signature) {
    signature = (signature ^ layer.changeSerial()) * 0x100000001b3ULL;
    if (layer.hasAnimations()) {
        for (const std::string& key : layer.animationKeys()) {
            const auto animation = layer.animationForKey(key);
            if (!animation || !animation->isRunningAt(time)) continue;
            if (!root || !animation->keyPath().starts_with("position")) return false;
        }
        if (!root && layer.isAnimatingAt(time)) return false;  // those without a key
    }
    if (layer.mask() && !stillSignature(*layer.mask(), time, false, signature)) return false;
    for (const LayerPtr& sub : layer.sublayers())
        if (!stillSignature(*sub, time, false, signature)) return false;
    return true;
}

// A few device pixels round a reach: antialiased edges and resampled pictures reach a pixel
// beyond the shape's own edge.
constexpr int kReachMargin = 2;

// The device box (under `m`, which places the layer) that the layer's tree may ink: its
// background, contents and border within its bounds, its own drawing where it leaves ink, its
// sublayers (within its bounds when it clips them) and its shadow's reach. Empty when it shows
// nothing. A mask only takes away.
Box treeReach(const cairo_matrix_t& m, const Layer& model, const Layer& p, double time) {
    if (p.isHidden() || p.opacity() <= 0) return {};
    Box reach;
    if (!p.backgroundColor().isClear() || p.contents() ||
        (p.borderWidth() > 0 && !p.borderColor().isClear()))
        reach = outerBox(m, p.bounds());
    if (p.drawHandler() || typeid(p) != typeid(Layer)) {
        const Rect ink = keptInkOfOwnDrawing(p);
        if (!ink.isEmpty()) reach = reach.unionWith(outerBox(m, ink));
    }
    for (const LayerPtr& sub : model.sublayers()) {
        const Node* node = gOcclusion ? gOcclusion->find(*sub) : nullptr;
        const std::shared_ptr<const Layer> presented =
            node ? node->presented : sub->presentationLayer(time);
        const AffineTransform t = presented->transformToSuperlayer();
        if (!usableMatrix(t)) continue;
        cairo_matrix_t own, placed;
        cairo_matrix_init(&own, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_matrix_multiply(&placed, &own, &m);
        reach = reach.unionWith(treeReach(placed, *sub, *presented, time));
    }
    if (reach.empty()) return {};
    if (p.masksToBounds()) return reach.intersection(outerBox(m, p.bounds())).grown(kReachMargin);
    if (p.shadowOpacity() > 0 && p.shadowColor().a > 0) {
        const double sigma = std::max(0.0, p.shadowRadius()) * std::hypot(m.xx, m.yx);
        double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
        cairo_matrix_transform_distance(&m, &ox, &oy);
        const double by = 3 * sigma + 2 + std::fabs(ox) + std::fabs(oy);
        if (!(by < kFarthest))  // reaches everywhere
            return {-int(kFarthest), -int(kFarthest), int(kFarthest), int(kFarthest)};
        reach = reach.grown(int(std::ceil(by)));
    }
    return reach.grown(kReachMargin);
}

// The box of the pixels of a bitmap that are not transparent, from its ink bands' rows (empty
// when there are none).
Box inkBoxOf(const InkBands& bands) {
    Box box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (size_t y = 0; y < bands.rows.size(); ++y) {
        const InkSpan& span = bands.rows[y];
        if (span.first > span.last) continue;
        box = {std::min(box.x0, span.first), std::min(box.y0, int(y)),
               std::max(box.x1, span.last + 1), int(y) + 1};
    }
    return box.empty() ? Box{} : box;
}

// Whether every pixel of an ARGB32 bitmap within `box` is opaque.
bool everyPixelOpaque(cairo_surface_t* pixels, const Box& box) {
    cairo_surface_flush(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    for (int y = box.y0; y < box.y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint32_t all = 0xff000000u;
        for (int x = box.x0; x < box.x1; ++x) all &= row[x];
        if (all < 0xff000000u) return false;
    }
    return true;
}

// Draws the tree of a layer into a new kept bitmap, `m` placing it on the frame as it is drawn
// now, with its origin in the device pixel (originX, originY). The bitmap's pixels are those of
// the frame (the same device coordinates, moved by whole pixels), so that what is rounded to
// whole pixels (glyphs, edges at half a pixel) falls as it does when the tree is drawn directly.
void makeKept(KeptSlide& kept, const Layer& model, const Layer& p, double time,
              const cairo_matrix_t& m, int originX, int originY) {
    kept.made = true;
    const Box reach = treeReach(m, model, p, time);
    if (reach.empty()) return;  // draws nothing
    const int width = reach.x1 - reach.x0, height = reach.y1 - reach.y0;
    if (width > kLargestKept || height > kLargestKept) {
        kept.direct = true;
        return;
    }
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        kept.direct = true;
        return;
    }
    cairo_surface_set_device_offset(pixels, -reach.x0, -reach.y0);
    cairo_t* pc = cairo_create(pixels);
    cairo_set_matrix(pc, &m);
    {
        // Culled by what the tree itself covers only: what lies over it on the frame moves
        // apart from it.
        Occlusion own(pc, model, time);
        Occlusion* frame = gOcclusion;
        gOcclusion = &own;
        ++gKept.keeping;
        drawPlaced(pc, model, p, time, own.find(model));
        --gKept.keeping;
        gOcclusion = frame;
    }
    cairo_destroy(pc);
    cairo_surface_flush(pixels);
    cairo_surface_set_device_offset(pixels, 0, 0);
    kept.bands = inkBandsOf(pixels);
    kept.ink = inkBoxOf(kept.bands);
    if (kept.ink.empty()) {
        cairo_surface_destroy(pixels);
        return;
    }
    kept.pixels = pixels;
    kept.opaque = everyPixelOpaque(pixels, kept.ink);
    kept.left = reach.x0 - originX;
    kept.top = reach.y0 - originY;
}

// Draws a sliding layer from its kept bitmap (made now when it starts to slide or it is the
// second frame in a row); false, having drawn nothing, when it is not to be kept.
bool drawnKept(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    if (gKept.keeping) return false;
    const bool sliding = slidesAt(model, time);
    if (!(p.shouldRasterize() || sliding)) return false;
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !std::isfinite(m.x0) || !std::isfinite(m.y0)) return false;
    uint64_t signature = 0xcbf29ce484222325ULL;
    if (!stillSignature(model, time, true, signature)) return false;
    // The bitmap is drawn at the fraction of a pixel the layer lies at (none while it slides)
    // and copied at whole pixels.
    const double originX = std::floor(m.x0), originY = std::floor(m.y0);
    cairo_matrix_t fraction = m;
    fraction.x0 -= originX;
    fraction.y0 -= originY;

    std::unique_ptr<KeptSlide>& slot = gKept.slides[&model];
    const bool starts = !slot && sliding;
    const bool same = slot && slot->signature == signature && slot->matrix.xx == fraction.xx &&
                      slot->matrix.yy == fraction.yy && slot->matrix.x0 == fraction.x0 &&
                      slot->matrix.y0 == fraction.y0;
    if (!same) {
        slot = std::make_unique<KeptSlide>();
        slot->signature = signature;
        slot->matrix = fraction;
        slot->render = gKept.render;
        if (!starts) return false;
    }
    slot->render = gKept.render;
    KeptSlide& kept = *slot;
    if (kept.direct) return false;
    if (!kept.made) {
        makeKept(kept, model, p, time, m, int(originX), int(originY));
        if (kept.direct) return false;
    }
    if (!kept.pixels) return true;  // draws nothing
    // The box of the ink on the frame, and the bitmap's top left.
    const int x = int(originX) + kept.left + kept.ink.x0, y = int(originY) + kept.top + kept.ink.y0;
    const int width = kept.ink.x1 - kept.ink.x0, height = kept.ink.y1 - kept.ink.y0;
    const int bitmapX = x - kept.ink.x0, bitmapY = y - kept.ink.y0;
    // Only what is painted after the whole tree may hide it.
    Unoccluded visible(cr, afterTreePaint(node), [&] { return Box{x, y, x + width, y + height}; });
    if (visible.skip()) return true;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    // An opaque bitmap replaces what lies beneath it: a copy, cheaper than blending each pixel.
    if (kept.opaque) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Blended over what lies beneath, its empty parts change nothing.
    if (kept.bands.worthClipping && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER)
        clipToInkBands(cr, kept.bands, bitmapX, bitmapY);
    cairo_set_source_surface(cr, kept.pixels, bitmapX, bitmapY);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

void drawLayer(cairo_t* cr, const Layer& model, double time, bool ownGeometry) {
    // Collected for this frame, unless drawn apart (a mask) or outside a render call.
    const Node* node = gOcclusion ? gOcclusion->find(model) : nullptr;
    std::shared_ptr<const Layer> presented = node ? node->presented : model.presentationLayer(time);
    const Layer& p = *presented;
    const double opacity = std::clamp(p.opacity(), 0.0, 1.0);
    if (p.isHidden() || opacity <= 0) return;

    cairo_save(cr);
    if (ownGeometry) {
        const AffineTransform m = p.transformToSuperlayer();
        if (!usableMatrix(m)) {  // squashed flat: nothing to see
            cairo_restore(cr);
            return;
        }
        applyMatrix(cr, m);
        cairo_matrix_t device, snapped;
        cairo_get_matrix(cr, &device);
        snapped = device;
        snapSliding(snapped, model, time);
        if (snapped.x0 != device.x0 || snapped.y0 != device.y0)
            cairo_translate(cr, (snapped.x0 - device.x0) / device.xx,
                            (snapped.y0 - device.y0) / device.yy);
        if (FrameDamage::outsideDamage(cr, model)) {  // a host drawing only what changed
            cairo_restore(cr);
            return;
        }
    } else {
        cairo_translate(cr, -p.bounds().origin.x, -p.bounds().origin.y);
    }

    if (!(node && ownGeometry && drawnKept(cr, model, p, time, node)))
        drawPlaced(cr, model, p, time, node);
    cairo_restore(cr);
}

// The layer (model, presented as `p`) on `cr`, whose matrix already places it: its shadow, body,
// mask and opacity.
void drawPlaced(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    const double opacity = std::clamp(p.opacity(), 0.0, 1.0);
    const bool grouped = opacity < 1;
    const bool shadow = p.shadowOpacity() > 0 && p.shadowColor().a > 0 && !p.masksToBounds();
    const LayerPtr& mask = p.mask();

    // The body, multiplied by the mask's alpha when there is a mask.
    auto drawMasked = [&](cairo_t* c, const Node* n) {
        if (!mask) {
            drawBody(c, model, p, time, n);
            return;
        }
        if (drawnThroughPainting(c, model, p, *mask, n)) return;
        cairo_push_group(c);
        drawBody(c, model, p, time, n);
        cairo_pattern_t* body = cairo_pop_group(c);
        cairo_push_group(c);
        drawLayer(c, *mask, time, true);
        cairo_pattern_t* maskPattern = cairo_pop_group(c);
        cairo_save(c);
        clipToInkOfGroup(c, body);
        clipToInkOfGroup(c, maskPattern);
        cairo_set_source(c, body);
        cairo_mask(c, maskPattern);
        cairo_restore(c);
        cairo_pattern_destroy(maskPattern);
        cairo_pattern_destroy(body);
    };

    if (grouped) cairo_push_group(cr);
    if (shadow && castsShapeShadow(model, p)) {
        drawShapeShadow(cr, model, p, time, node);
        drawMasked(cr, node);
    } else if (shadow) {
        // Recorded first, so that the shadow can be made from what is actually drawn; nothing of
        // it is culled.
        cairo_surface_t* drawing =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* rc = cairo_create(drawing);
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        // Only what may show counts; the clip also bounds the recording's ink where cairo cannot.
        const Rect reach = shadowedReach(cr, p);
        clipToDeviceRect(rc, reach.minX(), reach.minY(), reach.maxX(), reach.maxY());
        cairo_set_matrix(rc, &ctm);
        {
            OcclusionSuspended whole;
            drawMasked(rc, nullptr);
        }
        cairo_destroy(rc);
        drawWithShadow(cr, drawing, p, shadowPaint(node), afterTreePaint(node));
        cairo_surface_destroy(drawing);
    } else {
        drawMasked(cr, node);
    }
    if (grouped) {
        cairo_pattern_t* group = cairo_pop_group(cr);
        clipToInkOfGroup(cr, group);
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, opacity);
        cairo_pattern_destroy(group);
    }
}

}  // namespace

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

void appendRoundedRect(cairo_t* cr, const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rad = std::min({std::max(0.0, radius), r.size.width / 2, r.size.height / 2});
    if (rad <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void renderLayer(cairo_t* cr, const Layer& layer, double time) {
    OcclusionScope occlusion(cr, {&layer}, time, false);
    drawLayer(cr, layer, time, false);
}

void renderLayer(cairo_t* cr, const Layer& layer) {
    renderLayer(cr, layer, Clock::current().now());
}

void renderLayerInSuperlayer(cairo_t* cr, const Layer& layer, double time) {
    OcclusionScope occlusion(cr, {&layer}, time, true);
    drawLayer(cr, layer, time, true);
}

void renderLayersInSuperlayer(cairo_t* cr, const std::vector<LayerPtr>& layers, double time,
                              const std::optional<Color>& background) {
    std::vector<const Layer*> roots;
    for (const LayerPtr& layer : layers) roots.push_back(layer.get());
    OcclusionScope occlusion(cr, roots, time, true);
    if (background) {
        const Box all = clipBox(cr);
        Unoccluded visible(cr, kBackground, [&] { return all; });
        if (!visible.skip()) {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            background->setSource(cr);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    for (const Layer* root : roots) drawLayer(cr, *root, time, true);
}

void setOcclusionCulling(bool on) {
    gOcclusionCulling = on;
}

ImagePtr renderLayer(const Layer& layer, double scale, bool opaque, double time) {
    Size size = layer.presentationLayer(time)->bounds().standardized().size;
    ImageContext context(size, opaque, scale);
    renderLayer(context.cr(), layer, time);
    return context.image();
}

ImagePtr renderLayer(const Layer& layer, double scale, bool opaque) {
    return renderLayer(layer, scale, opaque, Clock::current().now());
}

}  // namespace kit
