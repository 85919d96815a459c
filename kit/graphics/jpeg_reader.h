// JPEG pictures for kit/graphics's images, read by libjpeg from the bytes held whole in memory
// (the incremental loader of gdk-pixbuf carries on decoding after libjpeg has stopped on damaged
// data, and can spin for minutes on a few hundred bytes), and made at the decode target's size:
// libjpeg scales by eighths while it decodes, the rest is made row by row.
#pragma once

#include <cairo.h>

#include <string_view>

#include "kit/graphics/picture_reading.h"

namespace kit::detail {

// The picture's pixels at the target's size (Cairo ARGB32), turned upright by its EXIF
// orientation (the target is told the upright size); null when the bytes are not a JPEG picture
// that can be read, or when the target refuses the size its header claims (asked before any
// pixels are made). A cut-short picture is read as far as it goes.
cairo_surface_t* readJpeg(std::string_view bytes, DecodeTarget& target);

}  // namespace kit::detail
