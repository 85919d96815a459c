// Colours: red, green, blue and alpha in 0...1 (not premultiplied).
#pragma once

#include <cairo.h>

#include <string_view>

namespace kit {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color rgba(double r, double g, double b, double a = 1.0) {
        return Color{r, g, b, a};
    }
    static constexpr Color white(double level, double alpha = 1.0) {
        return Color{level, level, level, alpha};
    }
    static constexpr Color clear() { return Color{0, 0, 0, 0}; }
    static constexpr Color black() { return white(0); }
    static constexpr Color white() { return white(1); }
    static constexpr Color darkGray() { return white(1.0 / 3); }
    static constexpr Color lightGray() { return white(2.0 / 3); }
    static constexpr Color gray() { return white(0.5); }
    static constexpr Color red() { return rgba(1, 0, 0); }
    static constexpr Color green() { return rgba(0, 1, 0); }
    static constexpr Color blue() { return rgba(0, 0, 1); }
    static constexpr Color yellow() { return rgba(1, 1, 0); }
    static constexpr Color orange() { return rgba(1, 0.5, 0); }

    constexpr Color withAlpha(double alpha) const { return Color{r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }

    // Makes this colour the source of the context.
    void setSource(cairo_t* cr) const { cairo_set_source_rgba(cr, r, g, b, a); }
};

// The colour of a hex text such as "#1A1A1A", "1a1a1a" or "0x1a1a1a" (surrounding white space
// ignored), with the given alpha; the clear colour when the text is not a colour.
Color colorWithHexString(std::string_view text, double alpha = 1.0);

}  // namespace kit
