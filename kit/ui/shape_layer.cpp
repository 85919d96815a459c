#include "kit/ui/shape_layer.h"

#include <algorithm>

namespace kit {

void ShapeLayer::setPath(Path path) {
    s_.path = std::move(path);
    changed();
}
void ShapeLayer::setFillColor(const Color& color) {
    s_.fillColor = color;
    changed();
}
void ShapeLayer::setFillRuleEvenOdd(bool on) {
    s_.evenOdd = on;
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
    s_.strokeStart = fraction;
    changed();
}
void ShapeLayer::setStrokeEnd(double fraction) {
    s_.strokeEnd = fraction;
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
    if (k == "strokeStart") return set(s_.strokeStart);
    if (k == "strokeEnd") return set(s_.strokeEnd);
    if (k == "lineWidth") return set(s_.lineWidth);
    if (k == "fillColor") return set(s_.fillColor);
    if (k == "strokeColor") return set(s_.strokeColor);
    return Layer::setValueForKeyPath(k, v);
}

LayerPtr ShapeLayer::makePresentationCopy() const {
    auto copy = kit::make<ShapeLayer>();
    copyPropertiesTo(*copy);
    copy->s_ = s_;
    return copy;
}

void ShapeLayer::drawContent(cairo_t* cr) const {
    if (s_.path.isEmpty()) return;
    cairo_save(cr);
    if (!s_.fillColor.isClear()) {
        cairo_new_path(cr);
        s_.path.replay(cr);
        cairo_set_fill_rule(cr, s_.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        s_.fillColor.setSource(cr);
        cairo_fill(cr);
    }
    const double start = std::clamp(s_.strokeStart, 0.0, 1.0);
    const double end = std::clamp(s_.strokeEnd, 0.0, 1.0);
    if (!s_.strokeColor.isClear() && s_.lineWidth > 0 && end > start) {
        cairo_new_path(cr);
        if (start <= 0 && end >= 1)
            s_.path.replay(cr);
        else
            s_.path.trimmed(start, end).replay(cr);
        cairo_set_line_width(cr, s_.lineWidth);
        cairo_set_line_cap(cr, s_.lineCap);
        cairo_set_line_join(cr, s_.lineJoin);
        s_.strokeColor.setSource(cr);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace kit
