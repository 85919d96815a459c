// Labels: one or more lines of text in one font and colour, drawn in the bounds and centred
// vertically in them. A label takes no touches unless told to (user interaction starts off).
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/font.h"
#include "kit/graphics/text.h"
#include "kit/ui/view.h"

namespace kit {

class Label;
using LabelPtr = std::shared_ptr<Label>;

class Label : public View {
  public:
    static LabelPtr make(const Rect& frame = {}) { return kit::make<Label>(frame); }
    explicit Label(MakeKey key, const Rect& frame = {});
    ~Label() override;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // The system font of 17 points by default.
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    // Black by default.
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 for as many lines as the text needs.
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    // Truncation at the tail by default.
    LineBreakMode lineBreakMode() const { return style_.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);

    // A hard shadow under the text: drawn when there is a shadow colour (offset (0, -1) by
    // default).
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);

    // The style the text is drawn with.
    TextStyle textStyle() const;

    // The text's size: one line ignores the width given; several lines wrap within it (a zero or
    // negative width: no limit).
    Size sizeThatFits(Size size) const override;
    // The text's size, wrapped within the current width when several lines are allowed.
    Size intrinsicContentSize() const override;

    void draw(cairo_t* cr, const Rect& rect) override;

  private:
    void changed();

    std::string text_;
    TextStyle style_;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

}  // namespace kit
