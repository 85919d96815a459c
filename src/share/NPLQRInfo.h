// The share card of a snapshot: a white card with rounded corners, the snapshot in it 8 points
// from the edges, and below it the mark image "screen_mark" centred across the card.
#pragma once

#include <string>

#include "kit/graphics/image.h"

namespace NPLQRInfo {

// The card of a w × h-point picture: (w + 16) × (h + 104) points at the screen's scale, opaque
// (the corners outside the rounding stay unpainted); the picture at (8, 8), the mark at its own
// size at x = ((w + 16) - its width) / 2, y = h + 12. The web address does not change the drawing.
kit::ImagePtr imageWithQRUrl(const kit::Image& image, const std::string& url);

}  // namespace NPLQRInfo
