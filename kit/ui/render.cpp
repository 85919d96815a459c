#include "kit/ui/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"

namespace kit {

namespace {

bool usableMatrix(const AffineTransform& m) {
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(m.tx) &&
           std::isfinite(m.ty);
}

void applyMatrix(cairo_t* cr, const AffineTransform& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &cm);
}

// Three box blurs in a row approximate a Gaussian of deviation sigma (in pixels).
void boxSizesForGauss(double sigma, int radii[3]) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) /
                                (-4.0 * lower - 4));
    for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
}

// One box blur of radius r along rows (stride 1) or columns, from src into dst.
void boxBlur(const std::vector<float>& src, std::vector<float>& dst, int w, int h, int r,
             bool horizontal) {
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int step = horizontal ? 1 : w;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * w : line;
        auto at = [&](int i) { return (i < 0 || i >= len) ? 0.0f : src[base + i * step]; };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < len; ++i) {
            dst[base + i * step] = sum * scale;
            sum += at(i + r + 1) - at(i - r);
        }
    }
}

// Draws the shadow of the drawing held by `body` (a pattern made by cairo_pop_group).
void drawShadow(cairo_t* cr, cairo_pattern_t* body, const Layer& p) {
    cairo_surface_t* group = nullptr;
    if (cairo_pattern_get_surface(body, &group) != CAIRO_STATUS_SUCCESS || !group) return;
    if (cairo_surface_get_type(group) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_surface_flush(group);
    const int gw = cairo_image_surface_get_width(group);
    const int gh = cairo_image_surface_get_height(group);
    const int stride = cairo_image_surface_get_stride(group);
    const unsigned char* data = cairo_image_surface_get_data(group);
    if (!data || gw <= 0 || gh <= 0 ||
        cairo_image_surface_get_format(group) != CAIRO_FORMAT_ARGB32)
        return;

    // The drawn part of the group.
    int x0 = gw, y0 = gh, x1 = -1, y1 = -1;
    for (int y = 0; y < gh; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < gw; ++x) {
            if (row[x] >> 24) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
    }
    if (x1 < 0) return;

    double ux = 1, uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    const double deviceScale = std::hypot(ux, uy);
    const double sigma = std::max(0.0, p.shadowRadius()) * deviceScale;
    int radii[3] = {0, 0, 0};
    if (sigma > 0.3) boxSizesForGauss(sigma, radii);
    const int margin = radii[0] + radii[1] + radii[2] + 1;
    const int w = x1 - x0 + 1 + 2 * margin;
    const int h = y1 - y0 + 1 + 2 * margin;

    std::vector<float> a(size_t(w) * h, 0.0f), tmp(size_t(w) * h);
    for (int y = y0; y <= y1; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        float* out = &a[size_t(y - y0 + margin) * w + margin];
        for (int x = x0; x <= x1; ++x) out[x - x0] = float(row[x] >> 24);
    }
    for (int r : radii) {
        if (r <= 0) continue;
        boxBlur(a, tmp, w, h, r, true);
        boxBlur(tmp, a, w, h, r, false);
    }

    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shadow);
        return;
    }
    cairo_surface_flush(shadow);
    unsigned char* sdata = cairo_image_surface_get_data(shadow);
    const int sstride = cairo_image_surface_get_stride(shadow);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sdata[y * sstride + x] =
                static_cast<unsigned char>(std::clamp(a[size_t(y) * w + x] + 0.5f, 0.0f, 255.0f));
    cairo_surface_mark_dirty(shadow);

    // Place the shadow's pixels where the group's are: the same device mapping, shifted by the
    // first drawn pixel less the margin.
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(group, &dx, &dy);
    cairo_surface_get_device_scale(group, &sx, &sy);
    cairo_surface_set_device_scale(shadow, sx, sy);
    cairo_surface_set_device_offset(shadow, dx - (x0 - margin), dy - (y0 - margin));

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(shadow);
    cairo_matrix_t m;
    cairo_pattern_get_matrix(body, &m);
    const Size offset = p.shadowOffset();
    cairo_matrix_translate(&m, -offset.width, -offset.height);
    cairo_pattern_set_matrix(pattern, &m);

    const Color c = p.shadowColor();
    const double alpha = c.a * std::clamp(p.shadowOpacity(), 0.0, 1.0);
    cairo_save(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
    cairo_mask(cr, pattern);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(shadow);
}

void drawContentsImage(cairo_t* cr, const Image& image, const Rect& b) {
    const int pw = image.pixelWidth();
    const int ph = image.pixelHeight();
    if (pw <= 0 || ph <= 0 || b.isEmpty()) return;
    cairo_save(cr);
    cairo_translate(cr, b.origin.x, b.origin.y);
    cairo_scale(cr, b.size.width / pw, b.size.height / ph);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawLayer(cairo_t* cr, const Layer& model, double time, bool ownGeometry);

// Everything of the layer but its shadow, mask and opacity, in its coordinate space.
void drawBody(cairo_t* cr, const Layer& model, const Layer& p, double time) {
    const Rect& b = p.bounds();
    const double radius = p.cornerRadius();

    if (!p.backgroundColor().isClear()) {
        cairo_new_path(cr);
        appendRoundedRect(cr, b, radius);
        p.backgroundColor().setSource(cr);
        cairo_fill(cr);
    }

    const bool clip = p.masksToBounds();
    if (clip) {
        cairo_save(cr);
        cairo_new_path(cr);
        appendRoundedRect(cr, b, radius);
        cairo_clip(cr);
    }
    if (p.contents()) drawContentsImage(cr, *p.contents(), b);
    if (p.drawHandler()) {
        cairo_save(cr);
        cairo_new_path(cr);
        p.drawHandler()(cr, b);
        cairo_restore(cr);
    }
    p.drawContent(cr);
    for (const LayerPtr& sub : model.sublayers()) drawLayer(cr, *sub, time, true);
    if (clip) cairo_restore(cr);

    const double bw = p.borderWidth();
    if (bw > 0 && !p.borderColor().isClear()) {
        cairo_new_path(cr);
        appendRoundedRect(cr, b.inset(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        cairo_set_line_width(cr, bw);
        p.borderColor().setSource(cr);
        cairo_stroke(cr);
    }
}

void drawLayer(cairo_t* cr, const Layer& model, double time, bool ownGeometry) {
    std::shared_ptr<const Layer> presented = model.presentationLayer(time);
    const Layer& p = *presented;
    const double opacity = std::clamp(p.opacity(), 0.0, 1.0);
    if (p.isHidden() || opacity <= 0) return;

    cairo_save(cr);
    if (ownGeometry) {
        const AffineTransform m = p.transformToSuperlayer();
        if (!usableMatrix(m)) {  // squashed flat: nothing to see
            cairo_restore(cr);
            return;
        }
        applyMatrix(cr, m);
    } else {
        cairo_translate(cr, -p.bounds().origin.x, -p.bounds().origin.y);
    }

    const bool grouped = opacity < 1;
    const bool shadow = p.shadowOpacity() > 0 && p.shadowColor().a > 0 && !p.masksToBounds();
    const LayerPtr& mask = p.mask();

    if (grouped) cairo_push_group(cr);
    if (shadow || mask) {
        cairo_push_group(cr);
        drawBody(cr, model, p, time);
        cairo_pattern_t* body = cairo_pop_group(cr);
        if (mask) {
            cairo_push_group(cr);
            drawLayer(cr, *mask, time, true);
            cairo_pattern_t* maskPattern = cairo_pop_group(cr);
            cairo_push_group(cr);
            cairo_set_source(cr, body);
            cairo_mask(cr, maskPattern);
            cairo_pattern_destroy(maskPattern);
            cairo_pattern_destroy(body);
            body = cairo_pop_group(cr);
        }
        if (shadow) drawShadow(cr, body, p);
        cairo_set_source(cr, body);
        cairo_paint(cr);
        cairo_pattern_destroy(body);
    } else {
        drawBody(cr, model, p, time);
    }
    if (grouped) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_restore(cr);
}

}  // namespace

void appendRoundedRect(cairo_t* cr, const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rad = std::min({std::max(0.0, radius), r.size.width / 2, r.size.height / 2});
    if (rad <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void renderLayer(cairo_t* cr, const Layer& layer, double time) {
    drawLayer(cr, layer, time, false);
}

void renderLayer(cairo_t* cr, const Layer& layer) {
    renderLayer(cr, layer, Clock::current().now());
}

void renderLayerInSuperlayer(cairo_t* cr, const Layer& layer, double time) {
    drawLayer(cr, layer, time, true);
}

ImagePtr renderLayer(const Layer& layer, double scale, bool opaque, double time) {
    Size size = layer.presentationLayer(time)->bounds().standardized().size;
    ImageContext context(size, opaque, scale);
    renderLayer(context.cr(), layer, time);
    return context.image();
}

ImagePtr renderLayer(const Layer& layer, double scale, bool opaque) {
    return renderLayer(layer, scale, opaque, Clock::current().now());
}

}  // namespace kit
