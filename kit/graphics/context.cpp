#include "kit/graphics/context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kit {

void StrokeStyle::apply(cairo_t* cr) const {
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_set_miter_limit(cr, miterLimit);
    cairo_set_dash(cr, dash.empty() ? nullptr : dash.data(), int(dash.size()), dashPhase);
}

void clipToDeviceRect(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                    std::ceil(y1) - std::floor(y0));
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

void clipToDeviceBoxOf(cairo_t* cr, const Rect& rect) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_identity_matrix(cr);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_set_matrix(cr, &m);
    clipToDeviceRect(cr, x0, y0, x1, y1);
}

namespace {
int pixels(double points, double scale) {
    if (!(points > 0)) return 0;
    return int(std::ceil(points * scale - 1e-9));
}
}  // namespace

InkBands inkBandsOf(cairo_surface_t* bitmap) {
    InkBands bands;
    if (cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(bitmap) != CAIRO_FORMAT_ARGB32)
        return bands;
    cairo_surface_flush(bitmap);
    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int w = cairo_image_surface_get_width(bitmap), h = cairo_image_surface_get_height(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    if (!data || w <= 0 || h <= 0) return bands;
    // Rows per band: at most 64 bands, each at least 2 and at most 16 rows high.
    const int kBand = std::clamp(h / 64, 2, 16);
    double inked = 0;
    bands.rows.assign(size_t(h), InkSpan{w, -1});
    for (int top = 0; top < h; top += kBand) {
        const int bottom = std::min(h, top + kBand);
        int first = w, last = -1;
        for (int y = top; y < bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            int x = 0;
            while (x < w && (row[x] >> 24) == 0) ++x;
            if (x == w) continue;
            InkSpan& span = bands.rows[size_t(y)];
            span.first = x;
            x = w - 1;
            while ((row[x] >> 24) == 0) --x;
            span.last = x;
            first = std::min(first, span.first);
            last = std::max(last, span.last);
        }
        if (last < first) continue;
        bands.boxes.push_back({first, top, last + 1 - first, bottom - top});
        inked += double(last + 1 - first) * (bottom - top);
    }
    bands.worthClipping = inked < 0.85 * double(w) * h;
    return bands;
}

void clipToInkBands(cairo_t* cr, const InkBands& bands, double x, double y) {
    cairo_new_path(cr);
    for (const cairo_rectangle_int_t& b : bands.boxes)
        cairo_rectangle(cr, x + b.x, y + b.y, b.width, b.height);
    cairo_clip(cr);
}

namespace {
thread_local const HiddenInk* gHiddenInk = nullptr;
}  // namespace

const HiddenInk* hiddenInk() {
    return gHiddenInk;
}

HiddenInkScope::HiddenInkScope(const HiddenInk* test) : previous_(gHiddenInk) {
    gHiddenInk = test;
}

HiddenInkScope::~HiddenInkScope() {
    gHiddenInk = previous_;
}

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : size_(size), scale_(scale > 0 ? scale : screenScale()), opaque_(opaque) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
    cr_ = cairo_create(surface_);
    if (opaque_) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
    }
    cairo_scale(cr_, scale_, scale_);
}

ImageContext::~ImageContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int ImageContext::pixelWidth() const {
    return pixels(size_.width, scale_);
}
int ImageContext::pixelHeight() const {
    return pixels(size_.height, scale_);
}

void ImageContext::fillRect(const Rect& r, const Color& c) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    c.setSource(cr_);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void ImageContext::clearRect(const Rect& r) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    if (opaque_) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void ImageContext::fillPath(const Path& p, const Color& c, bool evenOdd) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    p.replay(cr_);
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    c.setSource(cr_);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void ImageContext::strokePath(const Path& p, const Color& c, const StrokeStyle& style) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    p.replay(cr_);
    style.apply(cr_);
    c.setSource(cr_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void ImageContext::clip(const Path& p) {
    cairo_new_path(cr_);
    p.replay(cr_);
    cairo_clip(cr_);
}

void ImageContext::saveState() {
    cairo_save(cr_);
}
void ImageContext::restoreState() {
    cairo_restore(cr_);
}

void ImageContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    image.drawInRect(cr_, rect, alpha);
}

void ImageContext::drawImage(const Image& image, Point topLeft, double alpha) {
    image.drawAtPoint(cr_, topLeft, alpha);
}

ImagePtr ImageContext::image() const {
    cairo_surface_flush(surface_);
    cairo_surface_t* copy =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
    cairo_t* cr = cairo_create(copy);
    if (opaque_) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    }
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Image::fromSurface(copy, scale_);
}

}  // namespace kit
