#include "kit/graphics/context.h"

#include <cmath>

namespace kit {

void StrokeStyle::apply(cairo_t*) const {}
ImageContext::ImageContext(Size size, bool opaque, double scale)
    : size_(size), scale_(scale > 0 ? scale : screenScale()), opaque_(opaque) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
}
ImageContext::~ImageContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}
int ImageContext::pixelWidth() const { return int(std::ceil(size_.width * scale_ - 1e-9)); }
int ImageContext::pixelHeight() const { return int(std::ceil(size_.height * scale_ - 1e-9)); }
void ImageContext::fillRect(const Rect&, const Color&) {}
void ImageContext::clearRect(const Rect&) {}
void ImageContext::fillPath(const Path&, const Color&, bool) {}
void ImageContext::strokePath(const Path&, const Color&, const StrokeStyle&) {}
void ImageContext::clip(const Path&) {}
void ImageContext::saveState() {}
void ImageContext::restoreState() {}
void ImageContext::drawImage(const Image&, const Rect&, double) {}
void ImageContext::drawImage(const Image&, Point, double) {}
ImagePtr ImageContext::image() const { return nullptr; }

}  // namespace kit
