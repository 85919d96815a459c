// The surface a benchmark draws its frames on: a size in points at a scale, cleared before each
// drawing as a host would.
#pragma once

#include <cairo.h>

#include <cmath>

#include "kit/graphics/geometry.h"

namespace bench {

struct Frame {
    cairo_surface_t* surface;
    cairo_t* cr;

    Frame(kit::Size size, double scale) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             int(std::ceil(size.width * scale)),
                                             int(std::ceil(size.height * scale)));
        cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
    }
    ~Frame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    void clear() {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    }
};

}  // namespace bench
