// Vector paths: subpaths of straight lines and cubic curves (arcs, ellipses and rounded corners
// become curves as they are added). Paths are plain values; copying one copies it.
#pragma once

#include <cairo.h>

#include <vector>

#include "kit/graphics/geometry.h"

namespace kit {

class Path {
  public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        ElementType type;
        Point points[3];  // MoveTo/LineTo: points[0]; CurveTo: control 1, control 2, end
    };

    Path() = default;

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double cornerRadius);
    static Path ellipse(const Rect& r);
    static Path arc(Point center, double radius, double startAngle, double endAngle,
                    bool clockwise);

    void moveTo(Point p);
    // Without a current point the line starts a new subpath at p.
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    // An arc of a circle; angles in radians, 0 pointing right. `clockwise` is as seen on screen
    // (y downwards), so clockwise runs through increasing angles. The sweep is at most one full
    // turn. With a current point a line joins it to the arc's start; otherwise the arc starts a
    // new subpath.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerRadius);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);
    void removeAllPoints();

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }

    // The box of every point of the path, curve control points included; an all-zero rectangle
    // when the path is empty.
    Rect boundingBox() const;
    // The tight box of the drawn outline (curves at their extremes, control points excluded).
    Rect pathBoundingBox() const;

    void applyTransform(const AffineTransform& t);
    Path transformed(const AffineTransform& t) const;

    // The part of the path between two fractions (0...1) of its length, as a shape layer strokes
    // it with strokeStart and strokeEnd.
    Path trimmed(double start, double end) const;
    // The same outline with each line and curve cut into equal pieces (by length) no longer than
    // `maxPieceLength`, at most `maxPieces` per segment; closing lines stay whole. Trimmed at two
    // places, it gives two paths made of the same pieces up to the piece where they part.
    Path subdivided(double maxPieceLength, int maxPieces) const;
    double length() const;

    // Whether a fill of the path covers p (non-zero winding, or even-odd).
    bool containsPoint(Point p, bool evenOdd = false) const;

    // Appends the path to the context's current path (in its user space).
    void replay(cairo_t* cr) const;

  private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};

}  // namespace kit
