#include "kit/graphics/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Control-point distance for a quarter circle of radius 1.
constexpr double kKappa = 0.5522847498307936;

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
            w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// The part of a cubic between parameters t0 and t1 (de Casteljau, twice).
void splitCubic(const Point in[4], double t0, double t1, Point out[4]) {
    auto splitRight = [](const Point p[4], double t, Point r[4]) {  // part from t to 1
        Point a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
        Point d = lerp(a, b, t), e = lerp(b, c, t);
        Point f = lerp(d, e, t);
        r[0] = f;
        r[1] = e;
        r[2] = c;
        r[3] = p[3];
    };
    auto splitLeft = [](const Point p[4], double t, Point r[4]) {  // part from 0 to t
        Point a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
        Point d = lerp(a, b, t), e = lerp(b, c, t);
        Point f = lerp(d, e, t);
        r[0] = p[0];
        r[1] = a;
        r[2] = d;
        r[3] = f;
    };
    Point right[4];
    splitRight(in, t0, right);
    double t = t0 >= 1 ? 0 : (t1 - t0) / (1 - t0);
    splitLeft(right, std::clamp(t, 0.0, 1.0), out);
}

constexpr int kCurveSteps = 32;

// Cumulative lengths of a cubic at kCurveSteps even parameter steps.
void cubicLengthTable(const Point p[4], double table[kCurveSteps + 1]) {
    table[0] = 0;
    Point prev = p[0];
    for (int i = 1; i <= kCurveSteps; ++i) {
        Point q = cubicAt(p[0], p[1], p[2], p[3], double(i) / kCurveSteps);
        table[i] = table[i - 1] + distance(prev, q);
        prev = q;
    }
}

double parameterAtLength(const double table[kCurveSteps + 1], double len) {
    if (len <= 0) return 0;
    if (len >= table[kCurveSteps]) return 1;
    int i = int(std::lower_bound(table, table + kCurveSteps + 1, len) - table);
    double a = table[i - 1], b = table[i];
    double f = b > a ? (len - a) / (b - a) : 0;
    return (i - 1 + f) / kCurveSteps;
}

// A drawable segment: a line (p[0] to p[3]) or a cubic, with the subpath it belongs to.
struct Segment {
    bool curve = false;
    bool closing = false;  // the line that a Close element draws
    bool first = false;    // the first segment of its subpath
    Point p[4];
    int subpath = 0;
    double length = 0;
    double table[kCurveSteps + 1];
};

std::vector<Segment> segmentsOf(const std::vector<Path::Element>& elements) {
    std::vector<Segment> out;
    Point current, start;
    int subpath = -1;
    auto push = [&](Segment& s) {
        s.first = out.empty() || out.back().subpath != subpath;
        out.push_back(s);
    };
    for (const auto& e : elements) {
        switch (e.type) {
            case Path::ElementType::MoveTo:
                current = start = e.points[0];
                ++subpath;
                break;
            case Path::ElementType::LineTo: {
                Segment s;
                s.p[0] = current;
                s.p[3] = e.points[0];
                s.subpath = subpath;
                s.length = distance(s.p[0], s.p[3]);
                push(s);
                current = e.points[0];
                break;
            }
            case Path::ElementType::CurveTo: {
                Segment s;
                s.curve = true;
                s.p[0] = current;
                s.p[1] = e.points[0];
                s.p[2] = e.points[1];
                s.p[3] = e.points[2];
                s.subpath = subpath;
                cubicLengthTable(s.p, s.table);
                s.length = s.table[kCurveSteps];
                push(s);
                current = e.points[2];
                break;
            }
            case Path::ElementType::Close: {
                Segment s;
                s.closing = true;
                s.p[0] = current;
                s.p[3] = start;
                s.subpath = subpath;
                s.length = distance(s.p[0], s.p[3]);
                push(s);
                current = start;
                break;
            }
        }
    }
    return out;
}

// Parameter values in (0, 1) where one coordinate of a cubic has a turning point.
void cubicExtrema(double a0, double a1, double a2, double a3, std::vector<double>& ts) {
    // Derivative: 3[(a1-a0)(1-t)^2 + 2(a2-a1)t(1-t) + (a3-a2)t^2] = A t^2 + B t + C
    double A = -a0 + 3 * a1 - 3 * a2 + a3;
    double B = 2 * (a0 - 2 * a1 + a2);
    double C = a1 - a0;
    if (std::fabs(A) < 1e-12) {
        if (std::fabs(B) > 1e-12) ts.push_back(-C / B);
        return;
    }
    double disc = B * B - 4 * A * C;
    if (disc < 0) return;
    double sq = std::sqrt(disc);
    ts.push_back((-B + sq) / (2 * A));
    ts.push_back((-B - sq) / (2 * A));
}

}  // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double cornerRadius) {
    Path p;
    p.addRoundedRect(r, cornerRadius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Path p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({ElementType::MoveTo, {p, {}, {}}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
    current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({ElementType::CurveTo, {c1, c2, end}});
    current_ = end;
}

void Path::quadCurveTo(Point control, Point end) {
    if (!hasCurrent_) moveTo(control);
    Point p0 = current_;
    Point c1 = p0 + (control - p0) * (2.0 / 3);
    Point c2 = end + (control - end) * (2.0 / 3);
    curveTo(c1, c2, end);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    double sweep;
    if (clockwise) {
        sweep = endAngle - startAngle;
        if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        sweep = std::min(sweep, kTwoPi);
    } else {
        sweep = endAngle - startAngle;
        if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        sweep = std::max(sweep, -kTwoPi);
    }
    Point start(center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle));
    if (hasCurrent_)
        lineTo(start);
    else
        moveTo(start);
    if (sweep == 0 || radius == 0) return;

    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / pieces;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = startAngle;
    for (int i = 0; i < pieces; ++i) {
        double b = (i == pieces - 1) ? startAngle + sweep : a + step;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        Point p1(center.x + radius * (ca - k * sa), center.y + radius * (sa + k * ca));
        Point p2(center.x + radius * (cb + k * sb), center.y + radius * (sb - k * cb));
        Point p3(center.x + radius * cb, center.y + radius * sb);
        curveTo(p1, p2, p3);
        a = b;
    }
}

void Path::closePath() {
    if (!hasCurrent_) return;
    elements_.push_back({ElementType::Close, {}});
    current_ = subpathStart_;
}

void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closePath();
}

void Path::addRoundedRect(const Rect& rect, double radius) {
    Rect r = rect.standardized();
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        addRect(r);
        return;
    }
    using std::numbers::pi;
    moveTo({r.minX() + radius, r.minY()});
    addArc({r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0, true);
    addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2, true);
    addArc({r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi, true);
    addArc({r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2, true);
    closePath();
}

void Path::addEllipse(const Rect& rect) {
    Rect r = rect.standardized();
    double rx = r.width() / 2, ry = r.height() / 2, cx = r.midX(), cy = r.midY();
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closePath();
}

void Path::addPath(const Path& other) {
    for (const auto& e : other.elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                moveTo(e.points[0]);
                break;
            case ElementType::LineTo:
                lineTo(e.points[0]);
                break;
            case ElementType::CurveTo:
                curveTo(e.points[0], e.points[1], e.points[2]);
                break;
            case ElementType::Close:
                closePath();
                break;
        }
    }
}

void Path::removeAllPoints() {
    elements_.clear();
    hasCurrent_ = false;
    current_ = subpathStart_ = Point();
}

namespace {

// The smallest rectangle holding every point added (the empty rectangle when there is none).
struct BoundsOfPoints {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Rect rect() const { return any ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect(); }
};

}  // namespace

Rect Path::boundingBox() const {
    BoundsOfPoints box;
    auto add = [&](Point p) { box.add(p); };
    for (const auto& e : elements_) {
        int n = e.type == ElementType::CurveTo ? 3 : e.type == ElementType::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) add(e.points[i]);
    }
    return box.rect();
}

Rect Path::pathBoundingBox() const {
    BoundsOfPoints box;
    auto add = [&](Point p) { box.add(p); };
    Point current;
    for (const auto& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
            case ElementType::LineTo:
                current = e.points[0];
                add(current);
                break;
            case ElementType::CurveTo: {
                Point p0 = current, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
                std::vector<double> ts;
                cubicExtrema(p0.x, p1.x, p2.x, p3.x, ts);
                cubicExtrema(p0.y, p1.y, p2.y, p3.y, ts);
                for (double t : ts)
                    if (t > 0 && t < 1) add(cubicAt(p0, p1, p2, p3, t));
                add(p3);
                current = p3;
                break;
            }
            case ElementType::Close:
                break;
        }
    }
    return box.rect();
}

void Path::applyTransform(const AffineTransform& t) {
    for (auto& e : elements_)
        for (auto& p : e.points) p = t.apply(p);
    current_ = t.apply(current_);
    subpathStart_ = t.apply(subpathStart_);
}

Path Path::transformed(const AffineTransform& t) const {
    Path copy = *this;
    copy.applyTransform(t);
    return copy;
}

double Path::length() const {
    double total = 0;
    for (const auto& s : segmentsOf(elements_)) total += s.length;
    return total;
}

Path Path::trimmed(double start, double end) const {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    if (start <= 0 && end >= 1) return *this;
    Path out;
    if (end <= start) return out;

    std::vector<Segment> segs = segmentsOf(elements_);
    double total = 0;
    for (const auto& s : segs) total += s.length;
    if (total <= 0) return out;
    double from = start * total, to = end * total;

    double pos = 0;
    int lastSubpath = -1;
    bool connected = false;     // the previous emitted piece ends where the next one starts
    bool wholeSubpath = false;  // the emitted piece began at its subpath's start
    for (const auto& s : segs) {
        double s0 = pos, s1 = pos + s.length;
        pos = s1;
        if (s.length <= 0) continue;
        if (s1 < from || s0 > to) {
            connected = false;
            continue;
        }
        double a = std::max(from, s0) - s0, b = std::min(to, s1) - s0;
        if (b < a) continue;
        Point piece[4];
        if (s.curve) {
            double ta = parameterAtLength(s.table, a), tb = parameterAtLength(s.table, b);
            splitCubic(s.p, ta, tb, piece);
        } else {
            piece[0] = lerp(s.p[0], s.p[3], a / s.length);
            piece[3] = lerp(s.p[0], s.p[3], b / s.length);
        }
        if (!connected || s.subpath != lastSubpath) {
            out.moveTo(piece[0]);
            wholeSubpath = s.first && a <= 0;
        }
        if (s.closing && wholeSubpath && b >= s.length)
            out.closePath();
        else if (s.curve)
            out.curveTo(piece[1], piece[2], piece[3]);
        else
            out.lineTo(piece[3]);
        lastSubpath = s.subpath;
        connected = b >= s.length;
    }
    return out;
}

Path Path::subdivided(double maxPieceLength, int maxPieces) const {
    Path out;
    int subpath = -1;
    for (const Segment& s : segmentsOf(elements_)) {
        if (s.subpath != subpath) {
            out.moveTo(s.p[0]);
            subpath = s.subpath;
        }
        if (s.closing) {
            out.closePath();
            continue;
        }
        const int pieces = std::clamp(
            static_cast<int>(std::ceil(s.length / std::max(maxPieceLength, 1e-9) - 1e-9)), 1,
            std::max(maxPieces, 1));
        double t0 = 0;
        for (int i = 1; i <= pieces; ++i) {
            const double t1 =
                i == pieces ? 1 : (s.curve ? parameterAtLength(s.table, s.length * i / pieces)
                                           : double(i) / pieces);
            if (s.curve) {
                Point piece[4];
                splitCubic(s.p, t0, t1, piece);
                out.curveTo(piece[1], piece[2], i == pieces ? s.p[3] : piece[3]);
            } else {
                out.lineTo(i == pieces ? s.p[3] : lerp(s.p[0], s.p[3], t1));
            }
            t0 = t1;
        }
    }
    return out;
}

bool Path::containsPoint(Point p, bool evenOdd) const {
    if (elements_.empty()) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    replay(cr);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

void Path::replay(cairo_t* cr) const {
    for (const auto& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ElementType::LineTo:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ElementType::CurveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case ElementType::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace kit
