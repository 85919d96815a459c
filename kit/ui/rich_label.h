// Rich-text labels: text given as a small markup of font tags
// (<font size=18 color='#FFFFFF'>text</font>, see kit::RichText) drawn from the top of the bounds,
// wrapped within their width. Text outside every tag uses the label's font and colour. A rich
// label takes no touches unless told to.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/graphics/font.h"
#include "kit/graphics/text.h"
#include "kit/ui/view.h"

namespace kit {

class RichLabel;
using RichLabelPtr = std::shared_ptr<RichLabel>;

class RichLabel : public View {
  public:
    static RichLabelPtr make(const Rect& frame = {}) { return kit::make<RichLabel>(frame); }
    explicit RichLabel(MakeKey key, const Rect& frame = {});
    ~RichLabel() override;

    // The markup as given.
    const std::string& text() const { return markup_; }
    void setText(std::string markup);
    // The parsed text.
    const RichText& richText() const { return rich_; }
    // The text without its markup.
    std::string plainText() const { return rich_.plainText(); }

    // Left by default.
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    // The defaults of the runs (system font of 15 points, black).
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);

    // The size the text needs within the given width (no limit for a zero or negative width).
    Size sizeThatFits(Size size) const override;

    void draw(cairo_t* cr, const Rect& rect) override;

  private:
    std::string markup_;
    RichText rich_;
    TextStyle style_;
};

}  // namespace kit
