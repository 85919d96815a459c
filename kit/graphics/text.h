// Text measuring and drawing (Pango on Cairo): plain text in one font and colour, and rich text
// made of runs with their own size and colour. Line breaking follows the Unicode rules, so CJK text
// breaks between characters.
#pragma once

#include <cairo.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/graphics/geometry.h"

namespace kit {

enum class TextAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Center };

enum class LineBreakMode {
    WordWrap,        // break between words; a word longer than a line breaks between characters
    CharWrap,        // break between characters
    Clip,            // lines beyond the limit are cut off
    TruncateHead,    // "…" at the start of the last line
    TruncateTail,    // "…" at the end of the last line
    TruncateMiddle,  // "…" in the middle of the last line
};

// A hard shadow: the text drawn once more, in the shadow colour, shifted by the offset, under the
// text itself.
struct TextShadow {
    Color color;
    Size offset;
};

struct TextStyle {
    Font font = Font::systemFont(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    int numberOfLines = 0;  // 0: as many as needed
    std::optional<TextShadow> shadow;
};

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

// The size the text needs, at most maxWidth wide and at most numberOfLines lines (0: no limit);
// rounded up to whole points. Empty text measures (0, 0).
Size measureText(std::string_view text, const Font& font, double maxWidth = kUnlimited,
                 int numberOfLines = 0, LineBreakMode mode = LineBreakMode::WordWrap);
Size measureText(std::string_view text, const TextStyle& style, double maxWidth = kUnlimited);

// Draws the text laid out in rect's width (wrapped and truncated by the style), aligned
// horizontally in rect and vertically at its top or centre. Nothing is clipped to rect. Drawn
// into a recording under a clip, the text is painted from a bitmap of its device pixels, so that
// the glyphs replay as drawn onto a bitmap (each at its whole pixel, cut only by the clip itself).
void drawText(cairo_t* cr, std::string_view text, const Rect& rect, const TextStyle& style,
              VerticalAlignment vertical = VerticalAlignment::Top);

// One run of rich text. A run without its own size or colour uses the style's.
struct TextRun {
    std::string text;
    std::optional<double> fontSize;
    std::optional<Color> color;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Rich text from a small markup: <font size=18 color='#FFFFFF'>text</font>. Attribute values may
// be quoted with ' or " or not at all; the colour is a hex colour (with or without "#"). Font tags
// nest; text outside every tag uses the defaults. Everything else, white space included, is text
// and is kept exactly. Sizes are kept between kMinMarkupFontSize and kMaxMarkupFontSize points.
constexpr double kMinMarkupFontSize = 1;
constexpr double kMaxMarkupFontSize = 1000;

class RichText {
  public:
    RichText() = default;
    explicit RichText(std::vector<TextRun> runs) : runs_(std::move(runs)) {}
    static RichText parse(std::string_view markup);

    const std::vector<TextRun>& runs() const { return runs_; }
    std::string plainText() const;
    bool isEmpty() const { return runs_.empty(); }

    // As measureText/drawText, with the style giving the defaults and the layout.
    Size measure(const TextStyle& style, double maxWidth = kUnlimited) const;
    void draw(cairo_t* cr, const Rect& rect, const TextStyle& style,
              VerticalAlignment vertical = VerticalAlignment::Top) const;

  private:
    std::vector<TextRun> runs_;
};

}  // namespace kit
