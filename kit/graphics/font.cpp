#include "kit/graphics/font.h"

#include <pango/pango.h>

namespace kit {

double Font::ascender() const { return pointSize_; }
double Font::descender() const { return 0; }
double Font::lineHeight() const { return pointSize_; }
PangoFontDescription* Font::newPangoDescription() const { return pango_font_description_new(); }

}  // namespace kit
