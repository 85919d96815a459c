/*
 * Fills a layer's rounded bounds with a linear cairo gradient. Each setter stores one gradient
 * property and marks the whole layer changed. drawContent maps the unit start and end points into
 * the bounds and builds one colour stop per colour. The presentation copy carries the gradient
 * along with the base layer's properties.
 */
#include "kit/ui/gradient_layer.h"

#include <algorithm>

#include "kit/ui/render.h"

namespace kit {

void GradientLayer::setColors(std::vector<Color> colors) {
    g_.colors = std::move(colors);
    changed();
}
void GradientLayer::setLocations(std::vector<double> locations) {
    g_.locations = std::move(locations);
    changed();
}
void GradientLayer::setStartPoint(Point p) {
    g_.startPoint = p;
    changed();
}
void GradientLayer::setEndPoint(Point p) {
    g_.endPoint = p;
    changed();
}

LayerPtr GradientLayer::makePresentationCopy() const {
    auto copy = kit::make<GradientLayer>();
    copyPropertiesTo(*copy);
    // Assigned after copyPropertiesTo, so presentation layers draw the same gradient as the model
    // layer.
    copy->g_ = g_;
    return copy;
}

void GradientLayer::drawContent(cairo_t* cr) const {
    const size_t n = g_.colors.size();
    // With no colours nothing is drawn, not even the rounded shape.
    if (n == 0) return;
    const Rect& b = bounds();
    // Maps a unit point into the bounds: with bounds (10, 20, 200, 100), the default end point
    // (0.5, 1) lands at (110, 120).
    auto at = [&b](Point unit) {
        return Point{b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height};
    };
    const Point p0 = at(g_.startPoint);
    const Point p1 = at(g_.endPoint);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
    // Locations are used only when there is exactly one per colour; otherwise the stops are spread
    // evenly, so three colours get offsets 0, 0.5 and 1.
    const bool given = g_.locations.size() == n;
    for (size_t i = 0; i < n; ++i) {
        const double offset =
            given ? std::clamp(g_.locations[i], 0.0, 1.0) : (n == 1 ? 0.0 : double(i) / (n - 1));
        const Color& c = g_.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
    }
    // PAD carries the end colours past the two points, so points inside the bounds still fill the
    // whole shape.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    cairo_new_path(cr);
    appendRoundedRect(cr, b, cornerRadius());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

}  // namespace kit
