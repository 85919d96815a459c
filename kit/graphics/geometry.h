// Points, sizes, rectangles, edge insets and affine transforms in points (double precision). The
// coordinate system has its origin at the top left with y growing downwards.
#pragma once

#include <cmath>

namespace kit {

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x, double y) : x(x), y(y) {}

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double width, double height) : width(width), height(height) {}

    friend constexpr bool operator==(const Size&, const Size&) = default;
    friend constexpr Size operator*(Size a, double s) { return {a.width * s, a.height * s}; }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A rectangle. A negative width or height is allowed; the min/max accessors and the operations
// below work on the standardised rectangle (the same area with a non-negative size).
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin(x, y), size(width, height) {}

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    // No area: width or height is zero.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // The same rectangle with a non-negative size.
    Rect standardized() const;

    // Left and top edges inside, right and bottom edges outside; an empty rectangle contains
    // nothing.
    bool contains(Point p) const;
    // True when r lies wholly inside (edges may touch); false when r is empty.
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;

    // The common area; an empty rectangle (all zeros) when the two do not overlap.
    Rect intersection(const Rect& r) const;
    // The smallest rectangle holding both. An empty operand is ignored (the union with an empty
    // rectangle is the other one).
    Rect unionWith(const Rect& r) const;

    Rect offset(double dx, double dy) const;
    // Shrinks by dx on the left and right and dy on the top and bottom (negative values grow).
    Rect inset(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;
    // Rounded outwards to whole numbers.
    Rect integral() const;
};

// The transform maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Positive angles turn clockwise on screen (y grows downwards).
    static AffineTransform rotation(double radians);

    // this first, then other.
    AffineTransform concat(const AffineTransform& other) const;
    // Translation / scale / rotation applied before this transform.
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // The inverse; the transform itself when it cannot be inverted.
    AffineTransform inverted() const;
    bool isInvertible() const;
    bool isIdentity() const { return *this == AffineTransform{}; }

    Point apply(Point p) const;
    Size apply(Size s) const;  // without translation
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
};

}  // namespace kit
