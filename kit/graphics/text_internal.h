// Shared Pango set-up for fonts and text (not part of the public interface).
#pragma once

#include <pango/pangocairo.h>

namespace kit::detail {

// A Pango context of this thread for measuring, in points, with the same font options as drawing.
PangoContext* measuringContext();
// Applies the font options that make measuring and drawing agree at every scale.
void configureContext(PangoContext* context);

}  // namespace kit::detail
