// Encoding: an image's pixels as PNG or JPEG data.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/graphics/image.h"

namespace kit {

std::vector<std::uint8_t> Image::pngData() const {
    // Written for speed (zlib's fastest level, each row against its left neighbour): a frame of
    // the screen is written in a few milliseconds rather than a hundred, a little larger.
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<std::uint8_t> out;
    if (w <= 0 || h <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    std::vector<std::uint8_t> row(size_t(w) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + length);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const unsigned char* data = cairo_image_surface_get_data(surface());
    const int stride = cairo_image_surface_get_stride(surface());
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        std::uint8_t* d = row.data();
        for (int x = 0; x < w; ++x, d += 4) {
            const uint32_t px = src[x];
            const uint32_t a = px >> 24;
            // Premultiplied to straight colour, rounded (opaque pixels, most of a screen, as they
            // are).
            auto straight = [a](uint32_t v) {
                if (a == 255) return std::uint8_t(v);
                return a ? std::uint8_t((v * 255 + a / 2) / a) : std::uint8_t(0);
            };
            d[0] = straight((px >> 16) & 255);
            d[1] = straight((px >> 8) & 255);
            d[2] = straight(px & 255);
            d[3] = std::uint8_t(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    int w = pixelWidth(), h = pixelHeight();
    if (w <= 0 || h <= 0) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!pixbuf) return {};
    guint8* dst = gdk_pixbuf_get_pixels(pixbuf);
    int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
    const unsigned char* src = cairo_image_surface_get_data(surface());
    int srcStride = cairo_image_surface_get_stride(surface());
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
        guint8* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < w; ++x) {
            // Premultiplied values are the colour laid over black.
            d[3 * x] = (s[x] >> 16) & 255;
            d[3 * x + 1] = (s[x] >> 8) & 255;
            d[3 * x + 2] = s[x] & 255;
        }
    }
    int q = std::clamp(int(std::lround(quality * 100)), 0, 100);
    std::string qText = std::to_string(q);
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    std::vector<std::uint8_t> out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", &error, "quality",
                                  qText.c_str(), nullptr)) {
        out.assign(reinterpret_cast<std::uint8_t*>(buffer),
                   reinterpret_cast<std::uint8_t*>(buffer) + length);
    }
    if (error) g_error_free(error);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace kit
