// JPEG pictures for kit/graphics's images, read by libjpeg from the bytes held whole in memory
// (the incremental loader of gdk-pixbuf carries on decoding after libjpeg has stopped on damaged
// data, and can spin for minutes on a few hundred bytes).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>

namespace kit {

// The picture as 8-bit RGB pixels, its EXIF orientation (if any) kept as the "orientation" option
// for gdk_pixbuf_apply_embedded_orientation; null when the bytes are not a JPEG picture that can
// be read, or when `sizeAllowed(width, height)` answers false for the size its header claims
// (asked before any pixels are allocated). A cut-short picture is read as far as it goes.
GdkPixbuf* readJpeg(std::string_view bytes, bool (*sizeAllowed)(double width, double height));

}  // namespace kit
