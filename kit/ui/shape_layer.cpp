#include "kit/ui/shape_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

namespace {

// The longest piece a part of the path is stroked with, in points, and the most pieces of one
// line or curve.
constexpr double kPieceLength = 8;
constexpr int kMostPieces = 64;

std::pair<double, double> strokeRange(double start, double end) {
    return {std::clamp(start, 0.0, 1.0), std::clamp(end, 0.0, 1.0)};
}

// A circle a path runs round, its centre and radius.
struct Circle {
    Point centre;
    double radius;
};

// The circle a path runs round wholly, one way, as one subpath of curves lying within a thousandth
// of its radius of it (as an arc or an ellipse is added): nullopt for any other path, e.g. one
// cutting a chord across it.
std::optional<Circle> circleOf(const Path& path) {
    const std::vector<Path::Element>& elements = path.elements();
    if (elements.size() < 2 || elements.front().type != Path::ElementType::MoveTo) return std::nullopt;
    const Rect box = path.pathBoundingBox();
    if (!(box.width() > 0) || std::fabs(box.width() - box.height()) > box.width() * 1e-3)
        return std::nullopt;
    const Circle circle{{box.midX(), box.midY()}, box.width() / 2};
    const double slack = circle.radius * 1e-3;
    auto angleOf = [&](Point p) { return std::atan2(p.y - circle.centre.y, p.x - circle.centre.x); };
    Point current = elements.front().points[0];
    double angle = angleOf(current), turned = 0;
    // Each step is a short turn about the centre, all of them the same way.
    auto step = [&](Point p) {
        if (std::fabs(std::hypot(p.x - circle.centre.x, p.y - circle.centre.y) - circle.radius) >
            slack)
            return false;
        double delta = angleOf(p) - angle;
        if (delta > M_PI) delta -= 2 * M_PI;
        if (delta < -M_PI) delta += 2 * M_PI;
        if (std::fabs(delta) > M_PI / 8 || delta * turned < 0) return false;
        turned += delta;
        angle = angleOf(p);
        return true;
    };
    for (size_t i = 1; i < elements.size(); ++i) {
        const Path::Element& e = elements[i];
        if (e.type == Path::ElementType::MoveTo) return std::nullopt;
        if (e.type != Path::ElementType::CurveTo) {
            // A line (or the closing one) only where it goes nowhere.
            const Point to = e.type == Path::ElementType::Close ? elements.front().points[0]
                                                                 : e.points[0];
            if (std::hypot(to.x - current.x, to.y - current.y) > slack) return std::nullopt;
            continue;
        }
        constexpr int kSamples = 8;
        for (int k = 1; k <= kSamples; ++k) {
            const double t = double(k) / kSamples, u = 1 - t;
            const Point p{u * u * u * current.x + 3 * u * u * t * e.points[0].x +
                              3 * u * t * t * e.points[1].x + t * t * t * e.points[2].x,
                          u * u * u * current.y + 3 * u * u * t * e.points[0].y +
                              3 * u * t * t * e.points[1].y + t * t * t * e.points[2].y};
            if (!step(p)) return std::nullopt;
        }
        current = e.points[2];
    }
    if (std::fabs(turned) < 2 * M_PI - 1e-6) return std::nullopt;
    return circle;
}

// An upper bound of the longest piece's length: lines as they are, curves by their control
// polygon.
double longestPiece(const Path& pieces) {
    auto distance = [](Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
    double longest = 0;
    Point current;
    for (const Path::Element& e : pieces.elements()) {
        switch (e.type) {
            case Path::ElementType::MoveTo:
                current = e.points[0];
                break;
            case Path::ElementType::LineTo:
                longest = std::max(longest, distance(current, e.points[0]));
                current = e.points[0];
                break;
            case Path::ElementType::CurveTo:
                longest = std::max(longest, distance(current, e.points[0]) +
                                                distance(e.points[0], e.points[1]) +
                                                distance(e.points[1], e.points[2]));
                current = e.points[2];
                break;
            case Path::ElementType::Close:
                break;
        }
    }
    return longest;
}

bool hasClosing(const Path& path) {
    for (const Path::Element& e : path.elements())
        if (e.type == Path::ElementType::Close) return true;
    return false;
}

}  // namespace

void ShapeLayer::setPath(Path path) {
    s_.path = std::move(path);
    forgetCoverage();
    changed();
}
void ShapeLayer::setFillColor(const Color& color) {
    s_.fillColor = color;
    changed();
}
void ShapeLayer::setFillRuleEvenOdd(bool on) {
    s_.evenOdd = on;
    forgetCoverage();
    changed();
}
void ShapeLayer::setStrokeColor(const Color& color) {
    s_.strokeColor = color;
    changed();
}
void ShapeLayer::setLineWidth(double width) {
    s_.lineWidth = width;
    changed();
}
void ShapeLayer::setLineCap(cairo_line_cap_t cap) {
    s_.lineCap = cap;
    changed();
}
void ShapeLayer::setLineJoin(cairo_line_join_t join) {
    s_.lineJoin = join;
    changed();
}
void ShapeLayer::setStrokeStart(double fraction) {
    setStrokeRange(fraction, s_.strokeEnd);
}
void ShapeLayer::setStrokeEnd(double fraction) {
    setStrokeRange(s_.strokeStart, fraction);
}

void ShapeLayer::setStrokeRange(double start, double end) {
    const double oldStart = s_.strokeStart, oldEnd = s_.strokeEnd;
    s_.strokeStart = start;
    s_.strokeEnd = end;
    if (isPresentation()) return;
    if (std::optional<Rect> part = strokeChangeFrom(oldStart, oldEnd))
        changedPart(*part);
    else
        changed();
}

std::optional<AnimValue> ShapeLayer::valueForKeyPath(const std::string& k) const {
    if (k == "strokeStart") return s_.strokeStart;
    if (k == "strokeEnd") return s_.strokeEnd;
    if (k == "lineWidth") return s_.lineWidth;
    if (k == "fillColor") return s_.fillColor;
    if (k == "strokeColor") return s_.strokeColor;
    return Layer::valueForKeyPath(k);
}

bool ShapeLayer::setValueForKeyPath(const std::string& k, const AnimValue& v) {
    auto set = [&](auto& field) {
        using T = std::decay_t<decltype(field)>;
        const T* value = std::get_if<T>(&v);
        if (!value) return false;
        field = *value;
        changed();
        return true;
    };
    if (k == "strokeStart" || k == "strokeEnd") {
        const double* value = std::get_if<double>(&v);
        if (!value) return false;
        if (k == "strokeStart")
            setStrokeRange(*value, s_.strokeEnd);
        else
            setStrokeRange(s_.strokeStart, *value);
        return true;
    }
    if (k == "lineWidth") return set(s_.lineWidth);
    if (k == "fillColor") return set(s_.fillColor);
    if (k == "strokeColor") return set(s_.strokeColor);
    return Layer::setValueForKeyPath(k, v);
}

LayerPtr ShapeLayer::makePresentationCopy() const {
    auto copy = kit::make<ShapeLayer>();
    copyPropertiesTo(*copy);
    copy->s_ = s_;
    copy->keptFill_ = keptFill();
    copy->keptStroke_ = keptStroke();
    return copy;
}

Path ShapeLayer::strokePieces() const {
    return s_.path.subdivided(kPieceLength, kMostPieces);
}

Rect ShapeLayer::strokeBoxOfPart(const Path& pieces, double start, double end) const {
    if (end <= start) return Rect();
    const Path part = pieces.trimmed(start, end);
    if (part.isEmpty()) return Rect();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_tolerance(cr, 0.01);
    part.replay(cr);
    cairo_set_line_width(cr, s_.lineWidth);
    cairo_set_line_cap(cr, s_.lineCap);
    cairo_set_line_join(cr, s_.lineJoin);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Square caps and miter joins are inside the extents; a stroke of no length can still draw a
    // round or square dot as wide as the line.
    const double dot = s_.lineWidth / 2;
    return Rect(x0, y0, x1 - x0, y1 - y0).unionWith(
        part.boundingBox().inset(-dot, -dot));
}

std::optional<Rect> ShapeLayer::partRedrawnBy(const std::string& keyPath,
                                              const Layer& before) const {
    if (keyPath != "strokeStart" && keyPath != "strokeEnd")
        return Layer::partRedrawnBy(keyPath, before);
    const auto* old = dynamic_cast<const ShapeLayer*>(&before);
    if (!old) return std::nullopt;
    return strokeChangeFrom(old->s_.strokeStart, old->s_.strokeEnd);
}

std::optional<Rect> ShapeLayer::strokeChangeFrom(double oldStart, double oldEnd) const {
    const auto [s0, e0] = strokeRange(oldStart, oldEnd);
    const auto [s1, e1] = strokeRange(s_.strokeStart, s_.strokeEnd);
    if (s0 == s1 && e0 == e1) return Rect();
    if (s_.path.isEmpty() || s_.strokeColor.isClear() || s_.lineWidth <= 0) return Rect();
    const bool wasDrawn = e0 > s0, isDrawn = e1 > s1;
    if (!wasDrawn && !isDrawn) return Rect();
    // The whole path is stroked as it is, a part of it as pieces: the two differ all along.
    const bool wasWhole = s0 <= 0 && e0 >= 1, isWhole = s1 <= 0 && e1 >= 1;
    if (wasDrawn && isDrawn && wasWhole != isWhole) return std::nullopt;
    // A closing line is not cut into pieces: a change along it could reach far back.
    if (hasClosing(s_.path)) return std::nullopt;

    const Path pieces = strokePieces();
    const double length = pieces.length();
    if (length <= 0) return Rect();
    std::vector<std::pair<double, double>> ranges;
    if (!wasDrawn) {
        ranges.push_back({s1, e1});
    } else if (!isDrawn) {
        ranges.push_back({s0, e0});
    } else {
        ranges.push_back({std::min(s0, s1), std::max(s0, s1)});
        ranges.push_back({std::min(e0, e1), std::max(e0, e1)});
    }
    // The piece each end lies in is stroked anew from its cut to the piece's far end, joins
    // included: two pieces either way hold all of it.
    const double reach = 2 * longestPiece(pieces) / length;
    Rect part;
    for (const auto& [from, to] : ranges) {
        if (to <= from) continue;
        part = part.unionWith(strokeBoxOfPart(pieces, from - reach, to + reach));
    }
    return part;
}

// How a fill or a stroke was last drawn and, from its second drawing so on, its coverage, whose top
// left is (left, top) pixels from the whole pixel of the origin.
struct ShapeLayer::KeptCoverage {
    using Drawing = CoverageDrawing;
    std::mutex mutex;
    std::optional<Drawing> last;
    cairo_surface_t* coverage = nullptr;
    int left = 0, top = 0;

    void dropCoverage() {
        if (coverage) cairo_surface_destroy(coverage);
        coverage = nullptr;
    }
    ~KeptCoverage() { dropCoverage(); }
};

std::shared_ptr<ShapeLayer::KeptCoverage> ShapeLayer::keptFill() const {
    if (!keptFill_) keptFill_ = std::make_shared<KeptCoverage>();
    return keptFill_;
}

std::shared_ptr<ShapeLayer::KeptCoverage> ShapeLayer::keptStroke() const {
    if (!keptStroke_) keptStroke_ = std::make_shared<KeptCoverage>();
    return keptStroke_;
}

void ShapeLayer::forgetCoverage() {
    keptFill_.reset();
    keptStroke_.reset();
}

// Paints `colour` through the kept coverage of what `cover` draws (fills or strokes on the context
// it is given; with `extents`, only measures it there, in user space: x0, y0, x1, y1) when `cr`
// draws it as it was kept (kept now when it is the second drawing so in a row); false, having
// drawn nothing, otherwise. `drawing` holds the stroke's part of the key.
bool ShapeLayer::drawKept(cairo_t* cr, KeptCoverage& kept, CoverageDrawing drawing,
                          const Color& colour, const Cover& cover) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    if (!std::isfinite(m.x0) || !std::isfinite(m.y0)) return false;
    // Only a bitmap has device pixels to keep.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double dsx = 1, dsy = 1;
    cairo_surface_get_device_scale(target, &dsx, &dsy);
    if (dsx != 1 || dsy != 1) return false;
    const double originX = std::floor(m.x0), originY = std::floor(m.y0);
    drawing.xx = m.xx;
    drawing.yy = m.yy;
    drawing.fx = m.x0 - originX;
    drawing.fy = m.y0 - originY;
    drawing.tolerance = cairo_get_tolerance(cr);
    drawing.antialias = cairo_get_antialias(cr);

    std::lock_guard lock(kept.mutex);
    if (kept.last != drawing) {
        kept.dropCoverage();
        kept.last = drawing;
        return false;
    }
    if (!kept.coverage) {
        cairo_matrix_t local = m;
        local.x0 = drawing.fx;
        local.y0 = drawing.fy;
        // The device box of what it covers, whole pixels, from the whole pixel of the origin.
        cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* pc = cairo_create(probe);
        cairo_set_matrix(pc, &local);
        cairo_set_tolerance(pc, drawing.tolerance);
        double extents[4] = {0, 0, 0, 0};
        cover(pc, extents);
        const auto [x0, y0, x1, y1] = extents;
        cairo_destroy(pc);
        cairo_surface_destroy(probe);
        if (!(x1 > x0) || !(y1 > y0)) return false;
        const int left = int(std::floor(drawing.fx + x0 * m.xx)) - 1;
        const int top = int(std::floor(drawing.fy + y0 * m.yy)) - 1;
        const int right = int(std::ceil(drawing.fx + x1 * m.xx)) + 1;
        const int bottom = int(std::ceil(drawing.fy + y1 * m.yy)) + 1;
        if (right - left > 4096 || bottom - top > 4096 || right <= left || bottom <= top)
            return false;
        cairo_surface_t* coverage =
            cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
        cairo_t* c = cairo_create(coverage);
        local.x0 = drawing.fx - left;
        local.y0 = drawing.fy - top;
        cairo_set_matrix(c, &local);
        cairo_set_tolerance(c, drawing.tolerance);
        cairo_set_antialias(c, drawing.antialias);
        cover(c, nullptr);
        cairo_destroy(c);
        cairo_surface_flush(coverage);
        if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(coverage);
            return false;
        }
        kept.coverage = coverage;
        kept.left = left;
        kept.top = top;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    colour.setSource(cr);
    cairo_mask_surface(cr, kept.coverage, originX + kept.left, originY + kept.top);
    cairo_restore(cr);
    return true;
}

std::optional<Rect> ShapeLayer::contentInkBound() const {
    if (s_.path.isEmpty()) return Rect();
    // The box holds the curves (their control points included); a stroke reaches half its width
    // beyond the path, a square cap's corner half its width along both ways, a miter join at most
    // the miter limit (Cairo's default, 10) times half its width.
    const Rect box = s_.path.boundingBox();
    if (s_.strokeColor.isClear() || s_.lineWidth <= 0) return box;
    const double reach = s_.lineWidth / 2 * (s_.lineJoin == CAIRO_LINE_JOIN_MITER ? 10 : M_SQRT2);
    return box.inset(-reach, -reach);
}

std::optional<Layer::RoundedArea> ShapeLayer::opaqueContentArea(double pixelsPerUnit) const {
    if (s_.fillColor.a < 1 || !(pixelsPerUnit > 0)) return std::nullopt;
    const std::optional<Circle> circle = circleOf(s_.path);
    if (!circle) return std::nullopt;
    double radius = circle->radius;
    // An opaque stroke all round widens the disc by half its line when it overlaps the fill by
    // more than a pixel's diagonal: a pixel within the wider disc lies wholly within the fill or
    // wholly within the stroke.
    const auto [start, end] = strokeRange(s_.strokeStart, s_.strokeEnd);
    if (s_.strokeColor.a >= 1 && start <= 0 && end >= 1 && s_.lineWidth / 2 * pixelsPerUnit >= 2)
        radius += s_.lineWidth / 2;
    // Less what the curves and Cairo's chords of them may fall short by.
    radius -= circle->radius * 1e-3 + 0.25 / pixelsPerUnit;
    if (radius <= 0) return std::nullopt;
    return RoundedArea{
        Rect(circle->centre.x - radius, circle->centre.y - radius, 2 * radius, 2 * radius), radius};
}

void ShapeLayer::drawContent(cairo_t* cr) const {
    if (s_.path.isEmpty()) return;
    cairo_save(cr);
    auto fill = [this](cairo_t* c, double* extents) {
        cairo_new_path(c);
        s_.path.replay(c);
        cairo_set_fill_rule(c, s_.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (extents)
            cairo_fill_extents(c, &extents[0], &extents[1], &extents[2], &extents[3]);
        else
            cairo_fill(c);
    };
    const double start = std::clamp(s_.strokeStart, 0.0, 1.0);
    const double end = std::clamp(s_.strokeEnd, 0.0, 1.0);
    const bool filled = !s_.fillColor.isClear();
    const bool stroked = !s_.strokeColor.isClear() && s_.lineWidth > 0 && end > start;
    auto stroke = [&](cairo_t* c, double* extents) {
        cairo_new_path(c);
        if (start <= 0 && end >= 1)
            s_.path.replay(c);
        else
            strokePieces().trimmed(start, end).replay(c);
        cairo_set_line_width(c, s_.lineWidth);
        cairo_set_line_cap(c, s_.lineCap);
        cairo_set_line_join(c, s_.lineJoin);
        if (extents)
            cairo_stroke_extents(c, &extents[0], &extents[1], &extents[2], &extents[3]);
        else
            cairo_stroke(c);
    };
    CoverageDrawing strokeDrawing;
    strokeDrawing.lineWidth = s_.lineWidth;
    strokeDrawing.start = start;
    strokeDrawing.end = end;
    strokeDrawing.cap = s_.lineCap;
    strokeDrawing.join = s_.lineJoin;
    // A fill and a stroke of one opaque colour are painted at once, through their joint coverage
    // (the stroke's over the fill's: the pixels of the one painted over the other; a translucent
    // colour painted twice where they overlap would show darker there).
    const bool joint = filled && stroked && s_.fillColor == s_.strokeColor && s_.fillColor.a >= 1;
    if (joint) {
        CoverageDrawing both = strokeDrawing;
        both.withFill = true;
        const bool painted = drawKept(cr, *keptStroke(), both, s_.strokeColor,
                                      [&](cairo_t* c, double* extents) {
                                          if (!extents) {
                                              fill(c, nullptr);
                                              stroke(c, nullptr);
                                              return;
                                          }
                                          double f[4];
                                          fill(c, f);
                                          stroke(c, extents);
                                          extents[0] = std::min(extents[0], f[0]);
                                          extents[1] = std::min(extents[1], f[1]);
                                          extents[2] = std::max(extents[2], f[2]);
                                          extents[3] = std::max(extents[3], f[3]);
                                      });
        if (painted) {
            cairo_restore(cr);
            return;
        }
    }
    if (filled && !drawKept(cr, *keptFill(), {}, s_.fillColor, fill)) {
        s_.fillColor.setSource(cr);
        fill(cr, nullptr);
    }
    // A stroke of the fill's colour not yet kept with it is drawn directly.
    if (stroked && (joint || !drawKept(cr, *keptStroke(), strokeDrawing, s_.strokeColor, stroke))) {
        s_.strokeColor.setSource(cr);
        stroke(cr, nullptr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace kit
