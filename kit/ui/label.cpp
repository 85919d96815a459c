/*
 * Label view holding text and a text style. Setters that can change the measured size go through
 * changed(), which redraws and, under constraint layout, asks the superview to lay out again. The
 * colour, alignment and shadow setters only redraw. Measuring uses the stored style directly,
 * while drawing uses textStyle(), which merges in the shadow.
 */
#include "kit/ui/label.h"

namespace kit {

Label::Label(MakeKey key, const Rect& frame) : View(key, frame) {
    style_.font = Font::systemFont(17);
    style_.color = Color::black();
    style_.alignment = TextAlignment::Left;
    style_.numberOfLines = 1;
    style_.lineBreakMode = LineBreakMode::TruncateTail;
    setUserInteractionEnabled(false);
}

Label::~Label() = default;

void Label::changed() {
    setNeedsDisplay();
    // The intrinsic size may have changed: constraints that use it need a new pass.
    if (!translatesAutoresizingMaskIntoConstraints()) {
        if (auto parent = superview()) parent->setNeedsLayout();
    }
}

void Label::setText(std::string text) {
    // Equal text is ignored, so unchanged assignments cause no redraw or layout.
    if (text == text_) return;
    text_ = std::move(text);
    changed();
}

void Label::setFont(const Font& font) {
    style_.font = font;
    changed();
}

void Label::setTextColor(const Color& color) {
    style_.color = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts are stored as 0, the setting for as many lines as needed.
    style_.numberOfLines = lines < 0 ? 0 : lines;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    style_.lineBreakMode = mode;
    changed();
}

void Label::setShadowColor(std::optional<Color> color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

TextStyle Label::textStyle() const {
    TextStyle style = style_;
    if (shadowColor_) {
        style.shadow = TextShadow{*shadowColor_, shadowOffset_};
    } else {
        // Any shadow in the stored style is dropped, so only shadowColor_ decides whether a shadow
        // is drawn.
        style.shadow.reset();
    }
    return style;
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {};
    // A single line never wraps, so the given width is replaced by no limit.
    double width = style_.numberOfLines == 1 || size.width <= 0 ? kUnlimited : size.width;
    return measureText(text_, style_, width);
}

Size Label::intrinsicContentSize() const {
    if (text_.empty()) return {0, 0};
    // Several lines wrap at the current bounds width; a zero or negative width falls back to no
    // limit.
    double width = style_.numberOfLines == 1 ? kUnlimited : bounds().width();
    if (width <= 0) width = kUnlimited;
    return measureText(text_, style_, width);
}

void Label::draw(cairo_t* cr, const Rect& rect) {
    if (text_.empty()) return;
    // The whole rect passed in is the text box, and the text is centred vertically in it.
    drawText(cr, text_, rect, textStyle(), VerticalAlignment::Center);
}

}  // namespace kit
