/*
 * Implements the rectangle and affine-transform operations declared in geometry.h. Rect operations
 * read edges through minX/maxX/minY/maxY, so a rectangle with a negative width or height acts as
 * its standardised form. Transforms are six numbers composed by concat. The translated, scaled and
 * rotated builders put the new step before the existing transform.
 */
#include "kit/graphics/geometry.h"

#include <algorithm>

namespace kit {

Rect Rect::standardized() const {
    return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

bool Rect::contains(Point p) const {
    if (isEmpty()) return false;
    // Half-open bounds: Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5), so two rectangles that
    // share an edge never both contain a point on it.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isEmpty() || r.isEmpty()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch give an empty result. For example, (0, 0, 10, 10) and (10, 0, 5,
    // 5) give x0 = x1 = 10, so the result is Rect() and intersects is false.
    if (isEmpty() || r.isEmpty() || x1 <= x0 || y1 <= y0) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
    // When both operands are empty, this rectangle comes back standardised, even if it is a
    // zero-width line.
    if (r.isEmpty()) return standardized();
    if (isEmpty()) return r.standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::offset(double dx, double dy) const {
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::inset(double dx, double dy) const {
    Rect s = standardized();
    // dx is taken off both sides, so (0, 0, 10, 10).inset(2, 1) gives (2, 1, 6, 8). Nothing clamps
    // the size, so large insets give negative sizes.
    return Rect(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
}

Rect Rect::inset(const EdgeInsets& e) const {
    Rect s = standardized();
    return Rect(s.origin.x + e.left, s.origin.y + e.top, s.size.width - e.left - e.right,
                s.size.height - e.top - e.bottom);
}

Rect Rect::integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::rotation(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    // With y growing downwards, (1, 0) maps to (cos, sin), which is a clockwise turn on screen.
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    // The product applies this first and o second, so concat(o).apply(p) equals o.apply(apply(p)).
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const {
    return translation(x, y).concat(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const {
    return scale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotated(double radians) const {
    return rotation(radians).concat(*this);
}

bool AffineTransform::isInvertible() const {
    double det = a * d - b * c;
    return det != 0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A singular or non-finite matrix comes back unchanged, so only isInvertible tells the two
    // cases apart.
    if (det == 0 || !std::isfinite(det)) return *this;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse translation is the original translation mapped through the inverted 2×2 part and
    // negated, so inverted().apply(apply(p)) gives back p.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const {
    // A size is treated as a vector, so tx and ty do not apply.
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
    // All four corners are needed because a rotation or shear can carry any corner to an extreme.
    // For example, (0, 0, 1, 1) turned 45° has a box about 1.414 wide.
    Point p[4] = {apply(Point(r.minX(), r.minY())), apply(Point(r.maxX(), r.minY())),
                  apply(Point(r.minX(), r.maxY())), apply(Point(r.maxX(), r.maxY()))};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace kit
