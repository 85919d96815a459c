#include "kit/graphics/text.h"

namespace kit {

Size measureText(std::string_view, const Font&, double, int, LineBreakMode) { return {}; }
Size measureText(std::string_view, const TextStyle&, double) { return {}; }
void drawText(cairo_t*, std::string_view, const Rect&, const TextStyle&, VerticalAlignment) {}
RichText RichText::parse(std::string_view) { return {}; }
std::string RichText::plainText() const { return {}; }
Size RichText::measure(const TextStyle&, double) const { return {}; }
void RichText::draw(cairo_t*, const Rect&, const TextStyle&, VerticalAlignment) const {}

}  // namespace kit
