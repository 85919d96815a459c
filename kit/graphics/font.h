// Fonts: a family, a size in points and a weight. Text is laid out with Pango; the sizes are
// absolute, so one point of a font is one unit of the drawing's user space.
#pragma once

#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace kit {

class Font {
  public:
    // The family of the system font; it covers Latin and CJK text.
    static constexpr const char* kSystemFamily = "Noto Sans CJK SC";

    Font() = default;
    Font(std::string family, double pointSize, bool bold = false)
        : family_(std::move(family)), pointSize_(pointSize), bold_(bold) {}

    static Font systemFont(double pointSize) { return Font(kSystemFamily, pointSize, false); }
    static Font boldSystemFont(double pointSize) { return Font(kSystemFamily, pointSize, true); }

    const std::string& family() const { return family_; }
    double pointSize() const { return pointSize_; }
    bool bold() const { return bold_; }
    Font withSize(double pointSize) const { return Font(family_, pointSize, bold_); }

    friend bool operator==(const Font&, const Font&) = default;

    // Metrics in points (the descender is positive, below the baseline).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    // A new Pango description of this font; the caller frees it with pango_font_description_free.
    PangoFontDescription* newPangoDescription() const;

  private:
    std::string family_ = kSystemFamily;
    double pointSize_ = 17;
    bool bold_ = false;
};

// Starts reading the system's font configuration and its list of fonts on a background thread and
// returns at once: the first text drawn then finds them read instead of waiting for them. For
// programs, at start-up.
void prepareFonts();

}  // namespace kit
