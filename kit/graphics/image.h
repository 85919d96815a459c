// Immutable bitmap images. An image holds a Cairo image surface (ARGB32, premultiplied) and a
// scale; its size in points is its size in pixels divided by the scale. Images are shared as
// ImagePtr and may be used from any thread.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/color.h"
#include "kit/graphics/geometry.h"

namespace kit {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

// The scale (pixels per point) of the screen; 2 unless set. Images loaded by name and image
// contexts made with scale 0 use it.
void setScreenScale(double scale);
double screenScale();

// The folder of the bundle's images (<resources>/images).
std::string imagesDir();

class Image {
  public:
    // Adopts one reference to an ARGB32 image surface (converted when it has another format).
    // Null when the surface is null or not usable.
    static ImagePtr fromSurface(cairo_surface_t* surface, double scale = 1.0);

    // Decodes PNG, JPEG or GIF (first frame) data, or SVG (rendered at `scale`). Null when the
    // data is not a picture.
    static ImagePtr decode(std::span<const std::uint8_t> bytes, double scale = 1.0);
    static ImagePtr decode(std::string_view bytes, double scale = 1.0);
    // Reads a picture file. With scale 0 the scale comes from the name: "@2x"/"@3x" before the
    // extension give 2 or 3, otherwise 1 (SVG files: the screen scale).
    static ImagePtr fromFile(const std::string& path, double scale = 0);

    // A picture of the bundle by name (extension optional): "<name>.svg" rendered at the screen
    // scale, else the PNG variant nearest the screen scale ("<name>@3x.png", "<name>@2x.png",
    // "<name>.png"), else "<name>.jpg". Null when there is none. Results are cached per name and
    // screen scale.
    static ImagePtr named(const std::string& name);
    static void clearNamedCache();

    // A 1 × 1 image at scale 1 whose pixel is the colour (alpha included).
    static ImagePtr imageWithColor(const Color& color);

    Image(cairo_surface_t* adoptedSurface, double scale);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;  // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    // The image's pixels. Borrowed: valid while the image lives; never draw into it.
    cairo_surface_t* surface() const { return surface_; }

    // The colour of one pixel, not premultiplied; clear outside the image.
    Color colorAtPixel(int x, int y) const;
    // The colour at a point (the pixel under it).
    Color colorAtPoint(Point p) const;

    // PNG data; empty on failure.
    std::vector<std::uint8_t> pngData() const;
    // JPEG data at a quality from 0 (smallest) to 1 (best); alpha is flattened onto black as on
    // the phone platform. Empty on failure.
    std::vector<std::uint8_t> jpegData(double quality) const;

    // Draws the image stretched into rect (points of the context's user space).
    void drawInRect(cairo_t* cr, const Rect& rect, double alpha = 1.0) const;
    // Draws the image at its own size with its top left at p.
    void drawAtPoint(cairo_t* cr, Point p, double alpha = 1.0) const;

    // The same pixels with another scale.
    ImagePtr withScale(double scale) const;

    // Shrinking: the target size for a longest side of maxLength points. Unchanged when both
    // sides already fit; otherwise the longer side becomes maxLength (the height when both are
    // equal) and the other keeps the aspect.
    Size sizeOfCompressWithMaxLength(double maxLength) const;
    // A new image of sizeOfCompressWithMaxLength, drawn by applyResizingWithRect.
    ImagePtr imageWithCompressedMaxLength(double maxLength) const;
    // A new image of the given size at scale 1 (one pixel per point), not opaque, with this image
    // stretched over it from (0, 0).
    ImagePtr applyResizingWithRect(Size size) const;

  private:
    cairo_surface_t* surface_;
    double scale_;
};

}  // namespace kit
