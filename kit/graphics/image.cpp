#include "kit/graphics/image.h"

#include <atomic>
#include <cstdlib>

namespace kit {

namespace {
std::atomic<double> gScreenScale{2.0};
}

void setScreenScale(double scale) { gScreenScale = scale > 0 ? scale : 1.0; }
double screenScale() { return gScreenScale; }

std::string imagesDir() {
    const char* env = std::getenv("PARTYGAME_RESOURCES");
    return std::string(env ? env : "resources") + "/images";
}

ImagePtr Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface) return nullptr;
    return std::make_shared<Image>(surface, scale);
}
ImagePtr Image::decode(std::span<const std::uint8_t>, double) { return nullptr; }
ImagePtr Image::decode(std::string_view, double) { return nullptr; }
ImagePtr Image::fromFile(const std::string&, double) { return nullptr; }
ImagePtr Image::named(const std::string&) { return nullptr; }
void Image::clearNamedCache() {}
ImagePtr Image::imageWithColor(const Color&) { return nullptr; }

Image::Image(cairo_surface_t* s, double scale) : surface_(s), scale_(scale) {}
Image::~Image() { cairo_surface_destroy(surface_); }
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }
int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Color Image::colorAtPixel(int, int) const { return Color::clear(); }
Color Image::colorAtPoint(Point) const { return Color::clear(); }
std::vector<std::uint8_t> Image::pngData() const { return {}; }
std::vector<std::uint8_t> Image::jpegData(double) const { return {}; }
void Image::drawInRect(cairo_t*, const Rect&, double) const {}
void Image::drawAtPoint(cairo_t*, Point, double) const {}
ImagePtr Image::withScale(double) const { return nullptr; }
Size Image::sizeOfCompressWithMaxLength(double) const { return size(); }
ImagePtr Image::imageWithCompressedMaxLength(double) const { return nullptr; }
ImagePtr Image::applyResizingWithRect(Size) const { return nullptr; }

}  // namespace kit
