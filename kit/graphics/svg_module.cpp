// The SVG module: librsvg behind kit/graphics/svg_module.h.
#include "kit/graphics/svg_module.h"

#include <librsvg/rsvg.h>

namespace {

void* parse(const char* bytes, size_t length, double* width, double* height) {
    GError* error = nullptr;
    // A null handle means the bytes are not an SVG document; any error is freed either way.
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes),
                                                   gsize(length), &error);
    if (error) g_error_free(error);
    if (!handle) return nullptr;
    *width = *height = 0;
    // When the document's size can't be given in pixels, the viewBox's size stands in; with
    // neither, both stay 0.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, width, height)) {
        gboolean hasW, hasH, hasViewBox;
        RsvgLength lw, lh;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
        if (hasViewBox) {
            *width = viewBox.width;
            *height = viewBox.height;
        }
    }
    return handle;
}

bool draw(void* document, cairo_t* cr, double width, double height) {
    // The document is fitted into this rectangle at the user-space origin.
    RsvgRectangle viewport{0, 0, width, height};
    GError* error = nullptr;
    const bool ok =
        rsvg_handle_render_document(static_cast<RsvgHandle*>(document), cr, &viewport, &error);
    if (error) g_error_free(error);
    return ok;
}

void release(void* document) {
    g_object_unref(static_cast<RsvgHandle*>(document));
}

}  // namespace

// Exported by the name kSvgModuleEntry so the module loader can find it; the static table lives as
// long as the module.
extern "C" __attribute__((visibility("default"))) const kit::SvgModule* partygame_svg() {
    static const kit::SvgModule module{&parse, &draw, &release};
    return &module;
}
