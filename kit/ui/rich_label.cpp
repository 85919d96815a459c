/*
 * Shows parsed markup in a view that ignores touches by default. setText reparses only when the
 * markup string changes, and each style setter only updates the shared TextStyle and asks for a
 * redraw. Measuring and drawing are left to RichText with that style.
 */
#include "kit/ui/rich_label.h"

namespace kit {

RichLabel::RichLabel(MakeKey key, const Rect& frame) : View(key, frame) {
    style_.font = Font::systemFont(15);
    style_.color = Color::black();
    style_.numberOfLines = 0;
    style_.lineBreakMode = LineBreakMode::WordWrap;
    setUserInteractionEnabled(false);
}

RichLabel::~RichLabel() = default;

void RichLabel::setText(std::string markup) {
    // Identical markup skips both the reparse and the redraw.
    if (markup == markup_) return;
    markup_ = std::move(markup);
    rich_ = RichText::parse(markup_);
    setNeedsDisplay();
}

void RichLabel::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    setNeedsDisplay();
}

void RichLabel::setFont(const Font& font) {
    style_.font = font;
    setNeedsDisplay();
}

void RichLabel::setTextColor(const Color& color) {
    style_.color = color;
    setNeedsDisplay();
}

Size RichLabel::sizeThatFits(Size size) const {
    if (rich_.isEmpty()) return {};
    // Only the width matters; the proposed height is ignored. A width of 0 or less is measured
    // against kUnlimited rather than as a zero-wide box.
    return rich_.measure(style_, size.width > 0 ? size.width : kUnlimited);
}

void RichLabel::draw(cairo_t* cr, const Rect& rect) {
    if (rich_.isEmpty()) return;
    // Always anchored to the top of rect, whatever the view's height.
    rich_.draw(cr, rect, style_, VerticalAlignment::Top);
}

}  // namespace kit
