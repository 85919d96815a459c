// Between kit/graphics's images and the SVG module ("svg", kit/foundation/module.h), which holds
// the SVG renderer (librsvg): it is loaded with the first SVG picture that must be read, so a
// program whose pictures were all kept on disk never loads it.
#pragma once

#include <cairo.h>

#include <cstddef>

namespace kit {

// What the SVG module's entry kSvgModuleEntry returns a pointer to. Any thread.
struct SvgModule {
    // Reads an SVG document: null when the bytes are not one. `width` and `height` get its size
    // in points (0 when it has none).
    void* (*parse)(const char* bytes, size_t length, double* width, double* height);
    // Draws the document into `cr`, its size mapped onto (0, 0, width, height) of the user space;
    // false when it can't be drawn.
    bool (*draw)(void* document, cairo_t* cr, double width, double height);
    void (*release)(void* document);
};
inline constexpr const char* kSvgModule = "svg";
inline constexpr const char* kSvgModuleEntry = "partygame_svg";

}  // namespace kit
