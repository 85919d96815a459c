#include "kit/graphics/path.h"

namespace kit {

Path Path::rect(const Rect&) { return {}; }
Path Path::roundedRect(const Rect&, double) { return {}; }
Path Path::ellipse(const Rect&) { return {}; }
Path Path::arc(Point, double, double, double, bool) { return {}; }
void Path::moveTo(Point) {}
void Path::lineTo(Point) {}
void Path::curveTo(Point, Point, Point) {}
void Path::quadCurveTo(Point, Point) {}
void Path::addArc(Point, double, double, double, bool) {}
void Path::closePath() {}
void Path::addRect(const Rect&) {}
void Path::addRoundedRect(const Rect&, double) {}
void Path::addEllipse(const Rect&) {}
void Path::addPath(const Path&) {}
void Path::removeAllPoints() {}
Rect Path::boundingBox() const { return {}; }
Rect Path::pathBoundingBox() const { return {}; }
void Path::applyTransform(const AffineTransform&) {}
Path Path::transformed(const AffineTransform&) const { return *this; }
Path Path::trimmed(double, double) const { return *this; }
double Path::length() const { return 0; }
bool Path::containsPoint(Point, bool) const { return false; }
void Path::replay(cairo_t*) const {}

}  // namespace kit
