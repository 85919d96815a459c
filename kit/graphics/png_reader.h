// PNG pictures for kit/graphics's images, read by libpng from the bytes held whole in memory and
// made at the decode target's size row by row, so that a picture made smaller never has its whole
// pixels in memory.
#pragma once

#include <cairo.h>

#include <string_view>

#include "kit/graphics/picture_reading.h"

namespace kit::detail {

// The picture's pixels at the target's size (Cairo ARGB32, premultiplied); null when the bytes
// are not a PNG picture that can be read to its last row (a cut-short one can't), or when the
// target refuses the size its header claims (asked before any pixels are made). An interlaced
// picture made smaller is made from the rows of its last pass, every other row of the picture,
// each standing for the row above it too.
cairo_surface_t* readPng(std::string_view bytes, DecodeTarget& target);

}  // namespace kit::detail
