// The image itself: its pixels (made at once or on first use), its colours, and drawing it.
// Decoding lives in image_decoding.cpp, named pictures in named_pictures.cpp, encoding in
// image_encoding.cpp.
#include "kit/graphics/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "kit/graphics/context.h"

namespace kit {

namespace {

std::atomic<double> gScreenScale{2.0};

}  // namespace

void setScreenScale(double scale) {
    gScreenScale = scale > 0 ? scale : 1.0;
}
double screenScale() {
    return gScreenScale;
}

ImagePtr Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || !(scale > 0)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(converted);
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 ||
            cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A1) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_mask_surface(cr, surface, 0, 0);
        } else {
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = converted;
    }
    cairo_surface_flush(surface);
    return std::make_shared<Image>(surface, scale);
}

ImagePtr Image::imageWithColor(const Color& color) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    color.setSource(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    return fromSurface(surface, 1.0);
}

Image::Image(cairo_surface_t* adoptedSurface, double scale)
    : surface_(adoptedSurface),
      scale_(scale),
      pixelWidth_(cairo_image_surface_get_width(adoptedSurface)),
      pixelHeight_(cairo_image_surface_get_height(adoptedSurface)) {}

Image::Image(int pixelWidth, int pixelHeight, double scale, Drawer draw)
    : surface_(nullptr),
      scale_(scale),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      draw_(std::move(draw)) {}

// A resampled copy of an image's pixels: the image drawn with the device matrix scale (xx, yy),
// its top left at the fraction (fx, fy) of a device pixel, into pixels whose top left is that
// pixel. Null pixels: drawn once so, not kept yet.
struct Image::Resampled {
    double xx, yy, fx, fy;
    cairo_surface_t* pixels = nullptr;
    InkBands bands;  // where the pixels are not transparent

    bool sameDrawing(const Resampled& other) const {
        return xx == other.xx && yy == other.yy && fx == other.fx && fy == other.fy;
    }
    ~Resampled() {
        if (pixels) cairo_surface_destroy(pixels);
    }
};

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* Image::surface() const {
    std::call_once(drawn_, [this] {
        if (!draw_) return;
        cairo_surface_t* made = draw_();
        draw_ = nullptr;
        if (made && (cairo_image_surface_get_width(made) != pixelWidth_ ||
                     cairo_image_surface_get_height(made) != pixelHeight_ ||
                     cairo_image_surface_get_format(made) != CAIRO_FORMAT_ARGB32)) {
            cairo_surface_destroy(made);
            made = nullptr;
        }
        // Nothing could be drawn: a clear picture of the promised size.
        surface_ = made ? made
                        : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    });
    return surface_;
}

bool Image::isOpaque() const {
    std::call_once(opaqueFound_, [this] {
        cairo_surface_t* pixels = surface();
        cairo_surface_flush(pixels);
        const unsigned char* data = cairo_image_surface_get_data(pixels);
        const int stride = cairo_image_surface_get_stride(pixels);
        if (!data || pixelWidth_ <= 0 || pixelHeight_ <= 0) return;
        for (int y = 0; y < pixelHeight_; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            uint32_t all = 0xff000000u;
            for (int x = 0; x < pixelWidth_; ++x) all &= row[x];
            if ((all >> 24) != 0xff) return;
        }
        opaque_ = true;
    });
    return opaque_;
}

Size Image::size() const {
    return {pixelWidth() / scale_, pixelHeight() / scale_};
}

Color Image::colorAtPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    const unsigned char* data = cairo_image_surface_get_data(surface());
    int stride = cairo_image_surface_get_stride(surface());
    uint32_t px;
    std::memcpy(&px, data + size_t(y) * stride + size_t(x) * 4, 4);
    uint32_t a = px >> 24;
    if (a == 0) return Color::clear();
    auto channel = [a](uint32_t v) { return std::min(1.0, double(v) / double(a)); };
    return Color::rgba(channel((px >> 16) & 255), channel((px >> 8) & 255), channel(px & 255),
                       a / 255.0);
}

Color Image::colorAtPoint(Point p) const {
    return colorAtPixel(int(std::floor(p.x * scale_)), int(std::floor(p.y * scale_)));
}

namespace {

// Paints the image's pixels over (0, 0, width, height) of the user space, as drawInRect does.
void paintPixels(cairo_t* cr, cairo_surface_t* pixels, int width, int height, double alpha) {
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

void Image::drawInRect(cairo_t* cr, const Rect& rect, double alpha) const {
    int pw = pixelWidth(), ph = pixelHeight();
    if (pw <= 0 || ph <= 0 || rect.isEmpty() || alpha <= 0) return;
    cairo_save(cr);
    cairo_new_path(cr);
    // An opaque picture replaces what lies beneath it: copied rather than blended over it, which
    // gives the same pixels for less.
    if (alpha >= 1 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && isOpaque())
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_translate(cr, rect.x(), rect.y());
    cairo_scale(cr, rect.width() / pw, rect.height() / ph);
    if (!drawResampled(cr, alpha)) paintPixels(cr, surface(), pw, ph, alpha);
    cairo_restore(cr);
}

// Draws the image with the kept resampled pixels when the device matrix of `cr` (pixels of the
// image -> device pixels) draws it as they were made; keeps them when it is the second drawing
// so in a row. False, having drawn nothing, otherwise.
bool Image::drawResampled(cairo_t* cr, double alpha) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Copies at whole pixels need no resampling; turned pictures, no fixed pixels.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    if (m.xx == 1 && m.yy == 1 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0))
        return false;
    // A picture magnified a lot (a colour stretched over a bar) is cheap to draw and large to keep.
    if (m.xx * m.yy > 4) return false;
    // Only a bitmap has device pixels to fit.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double dsx = 1, dsy = 1;
    cairo_surface_get_device_scale(target, &dsx, &dsy);
    if (dsx != 1 || dsy != 1) return false;
    if (!std::isfinite(m.x0) || !std::isfinite(m.y0)) return false;

    const double left = std::floor(m.x0), top = std::floor(m.y0);
    const int width = int(std::ceil(m.x0 + pixelWidth() * m.xx) - left);
    const int height = int(std::ceil(m.y0 + pixelHeight() * m.yy) - top);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    Resampled wanted{m.xx, m.yy, m.x0 - left, m.y0 - top, nullptr, {}};

    cairo_surface_t* pixels = nullptr;
    InkBands bands;
    {
        std::lock_guard lock(resampledMutex_);
        if (!resampled_ || !resampled_->sameDrawing(wanted)) {
            resampled_ = std::make_unique<Resampled>(wanted);
            return false;
        }
        if (!resampled_->pixels) {
            cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* mc = cairo_create(made);
            cairo_matrix_t local = m;
            local.x0 -= left;
            local.y0 -= top;
            cairo_set_matrix(mc, &local);
            // Whole pixels, the picture's edges padded: the edges are cut when it is drawn, with
            // the other clips in effect then, as a picture drawn directly is.
            cairo_set_source_surface(mc, surface(), 0, 0);
            cairo_pattern_set_extend(cairo_get_source(mc), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(mc), CAIRO_FILTER_GOOD);
            cairo_paint(mc);
            cairo_destroy(mc);
            cairo_surface_flush(made);
            if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(made);
                return false;
            }
            resampled_->pixels = made;
            resampled_->bands = inkBandsOf(made);
        }
        // Wholly beneath what is drawn later: nothing to paint.
        if (const HiddenInk* hidden = hiddenInk();
            hidden && hidden->hides(cr, int(left), int(top), resampled_->bands))
            return true;
        pixels = cairo_surface_reference(resampled_->pixels);
        bands.boxes = resampled_->bands.boxes;
        bands.worthClipping = resampled_->bands.worthClipping;
    }
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, m.x0, m.y0, pixelWidth() * m.xx, pixelHeight() * m.yy);
    cairo_clip(cr);
    // Blended over what lies beneath, the empty parts change nothing.
    if (bands.worthClipping && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER)
        clipToInkBands(cr, bands, left, top);
    cairo_set_source_surface(cr, pixels, left, top);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_surface_destroy(pixels);
    return true;
}

void Image::drawAtPoint(cairo_t* cr, Point p, double alpha) const {
    Size s = size();
    drawInRect(cr, Rect(p, s), alpha);
}

ImagePtr Image::withScale(double scale) const {
    if (!(scale > 0)) return nullptr;
    return std::make_shared<Image>(cairo_surface_reference(surface()), scale);
}

Size Image::sizeOfCompressWithMaxLength(double maxLength) const {
    Size s = size();
    double w = s.width, h = s.height, L = maxLength;
    if (w <= L && h <= L) return s;
    if (w / L > h / L) return {L, h * L / w};
    return {w * L / h, L};
}

ImagePtr Image::imageWithCompressedMaxLength(double maxLength) const {
    return applyResizingWithRect(sizeOfCompressWithMaxLength(maxLength));
}

ImagePtr Image::applyResizingWithRect(Size size) const {
    ImageContext context(size, false, 1.0);
    if (context.pixelWidth() <= 0 || context.pixelHeight() <= 0) return nullptr;
    drawInRect(context.cr(), Rect(Point(), size));
    return context.image();
}

}  // namespace kit
