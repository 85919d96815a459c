#include "kit/ui/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <typeinfo>
#include <vector>

#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"
#include "kit/ui/damage.h"
#include "kit/ui/paint_layer.h"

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
    const double m = std::round(
        (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
    for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
}

// One box blur of radius r along rows or along columns, from src into dst (w × h values; outside
// counts as 0). Both directions walk memory row by row.
void boxBlur(const std::vector<float>& srcVec, std::vector<float>& dstVec, int w, int h, int r,
             bool horizontal) {
    const float* src = srcVec.data();
    float* dst = dstVec.data();
    const float scale = 1.0f / float(2 * r + 1);
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            const float* in = src + size_t(y) * w;
            float* out = dst + size_t(y) * w;
            float sum = 0;
            for (int i = 0; i <= r && i < w; ++i) sum += in[i];
            for (int x = 0; x < w; ++x) {
                out[x] = sum * scale;
                if (x + r + 1 < w) sum += in[x + r + 1];
                if (x - r >= 0) sum -= in[x - r];
            }
        }
        return;
    }
    thread_local std::vector<float> sums;
    sums.assign(size_t(w), 0.0f);
    float* colSum = sums.data();
    for (int i = 0; i <= r && i < h; ++i) {
        const float* in = src + size_t(i) * w;
        for (int x = 0; x < w; ++x) colSum[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        float* out = dst + size_t(y) * w;
        for (int x = 0; x < w; ++x) out[x] = colSum[x] * scale;
        if (y + r + 1 < h) {
            const float* in = src + size_t(y + r + 1) * w;
            for (int x = 0; x < w; ++x) colSum[x] += in[x];
        }
        if (y - r >= 0) {
            const float* in = src + size_t(y - r) * w;
            for (int x = 0; x < w; ++x) colSum[x] -= in[x];
        }
    }
}

// The deviation in device pixels of a layer's shadow blur, and the radii of the three boxes.
double shadowSigma(cairo_t* cr, const Layer& p) {
    double ux = 1, uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    return std::max(0.0, p.shadowRadius()) * std::hypot(ux, uy);
}

// The blurred alpha of what `drawing` (a recording) has drawn, as an A8 surface whose top left lies
// at (*left, *top) of the recording's device space; only ink within the device box
// (lx0, ly0)-(lx1, ly1) counts. Null when nothing is drawn there.
cairo_surface_t* blurredAlpha(cairo_surface_t* drawing, double sigma, double lx0, double ly0,
                              double lx1, double ly1, int* left, int* top) {
    int radii[3] = {0, 0, 0};
    if (sigma > 0.3) boxSizesForGauss(sigma, radii);
    const int margin = radii[0] + radii[1] + radii[2] + 1;
    double ix, iy, iw, ih;
    cairo_recording_surface_ink_extents(drawing, &ix, &iy, &iw, &ih);
    if (iw <= 0 || ih <= 0) return nullptr;
    const int x0 = int(std::floor(std::max(ix, lx0))) - margin;
    const int y0 = int(std::floor(std::max(iy, ly0))) - margin;
    const int x1 = int(std::ceil(std::min(ix + iw, lx1))) + margin;
    const int y1 = int(std::ceil(std::min(iy + ih, ly1))) + margin;
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 2 * margin || h <= 2 * margin) return nullptr;

    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shadow);
        return nullptr;
    }
    cairo_t* sc = cairo_create(shadow);
    cairo_set_source_surface(sc, drawing, -x0, -y0);
    cairo_paint(sc);
    cairo_destroy(sc);
    cairo_surface_flush(shadow);

    if (radii[0] > 0) {
        unsigned char* data = cairo_image_surface_get_data(shadow);
        const int stride = cairo_image_surface_get_stride(shadow);
        // Kept between frames: fresh large buffers cost a page fault per page.
        thread_local std::vector<float> a, tmp;
        a.resize(std::max(a.size(), size_t(w) * h));
        tmp.resize(std::max(tmp.size(), size_t(w) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = data[y * stride + x];
        for (int r : radii) {
            if (r <= 0) continue;
            boxBlur(a, tmp, w, h, r, true);
            boxBlur(tmp, a, w, h, r, false);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data[y * stride + x] = static_cast<unsigned char>(
                    std::clamp(a[size_t(y) * w + x] + 0.5f, 0.0f, 255.0f));
        cairo_surface_mark_dirty(shadow);
    }
    *left = x0;
    *top = y0;
    return shadow;
}

// A shadow's blurred alpha kept between frames, and the same moved by a fraction of a device
// pixel (where the layer sits): a mask drawn at a fractional place is resampled for every pixel,
// which for a large shadow costs more than the rest of a frame, so the moved copy is kept too.
struct KeptShadow {
    cairo_surface_t* mask = nullptr;
    cairo_surface_t* moved = nullptr;  // the mask moved right and down by (dx, dy) of a pixel
    double dx = 0, dy = 0;

    void release() {
        if (mask) cairo_surface_destroy(mask);
        if (moved) cairo_surface_destroy(moved);
        mask = moved = nullptr;
    }
    // The mask to paint at a whole device pixel for a top left at (x, y); `*left` and `*top`
    // receive that pixel.
    cairo_surface_t* at(double x, double y, double* left, double* top) {
        *left = std::floor(x);
        *top = std::floor(y);
        const double fx = x - *left, fy = y - *top;
        if (fx == 0 && fy == 0) return mask;
        if (!moved || fx != dx || fy != dy) {
            if (moved) cairo_surface_destroy(moved);
            moved = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(mask) + 1,
                                               cairo_image_surface_get_height(mask) + 1);
            cairo_t* mc = cairo_create(moved);
            cairo_set_operator(mc, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(mc, mask, fx, fy);
            cairo_paint(mc);
            cairo_destroy(mc);
            cairo_surface_flush(moved);
            dx = fx;
            dy = fy;
        }
        return moved;
    }
};

// Paints a shadow mask whose top left is at a device point, shifted by the shadow's offset.
void paintShadow(cairo_t* cr, const Layer& p, KeptShadow& kept, double x, double y) {
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double left = 0, top = 0;
    cairo_surface_t* mask = kept.at(x + ox, y + oy, &left, &top);
    const Color c = p.shadowColor();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * std::clamp(p.shadowOpacity(), 0.0, 1.0));
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
}

// Draws the shadow of `drawing` (a recording made with the matrix `cr` has now) and then the
// drawing itself. Only the drawn part of the recording within reach of the visible area is
// rasterised and blurred.
void drawWithShadow(cairo_t* cr, cairo_surface_t* drawing, const Layer& p) {
    const double sigma = shadowSigma(cr, p);
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    const double reach = 3 * sigma + 2 + std::fabs(ox) + std::fabs(oy);
    int left = 0, top = 0;
    KeptShadow shadow;
    shadow.mask = blurredAlpha(drawing, sigma, cx0 - reach, cy0 - reach, cx1 + reach, cy1 + reach,
                               &left, &top);
    if (shadow.mask) paintShadow(cr, p, shadow, left, top);
    shadow.release();

    // Painted within its ink only: an unbounded recording would otherwise be replayed over the
    // whole clip.
    double ix, iy, iw, ih;
    cairo_recording_surface_ink_extents(drawing, &ix, &iy, &iw, &ih);
    if (iw <= 0 || ih <= 0) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(ix), std::floor(iy), std::ceil(ix + iw) - std::floor(ix),
                    std::ceil(iy + ih) - std::floor(iy));
    cairo_clip(cr);
    cairo_set_source_surface(cr, drawing, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Whether the layer's draw handler leaves no ink at the layer's bounds (a view that does not draw
// content of its own): tried on a recording, which costs next to nothing for such a view.
bool drawHandlerDrawsNothing(const Layer& p) {
    if (!p.drawHandler()) return true;
    cairo_surface_t* probe = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rc = cairo_create(probe);
    p.drawHandler()(rc, p.bounds());
    cairo_destroy(rc);
    double x, y, w, h;
    cairo_recording_surface_ink_extents(probe, &x, &y, &w, &h);
    cairo_surface_destroy(probe);
    return w <= 0 || h <= 0;
}

// A layer whose shadow depends only on its size, corner radius, background and border (a plain
// layer without contents, mask or sublayers, whose drawing, if any, draws nothing).
bool castsShapeShadow(const Layer& model, const Layer& p) {
    return typeid(p) == typeid(Layer) && model.sublayers().empty() && !p.contents() &&
           !p.mask() && drawHandlerDrawsNothing(p);
}

// Blurred shapes of plain layers, made once for each look and device size: the shadow of a plate
// under a moving or turning scene is then not blurred again for every frame.
class ShapeShadowCache {
  public:
    struct Key {
        double a, b, c, d;  // the device matrix without its translation
        double width, height, radius, background, border, borderAlpha, sigma;
        bool operator==(const Key&) const = default;
    };
    ~ShapeShadowCache() {
        for (Entry& e : entries_) e.shadow.release();
    }
    // The kept shadow and the top left of its mask relative to the layer's device origin; made
    // on a miss by `make`. Null when nothing is drawn.
    template <class Make>
    KeptShadow* find(const Key& key, int* left, int* top, Make make) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key) {
                entries_.splice(entries_.begin(), entries_, it);
                *left = it->left;
                *top = it->top;
                return &it->shadow;
            }
        }
        cairo_surface_t* mask = make(left, top);
        if (!mask) return nullptr;
        entries_.push_front(Entry{key, KeptShadow{mask}, *left, *top});
        if (entries_.size() > kCapacity) {
            entries_.back().shadow.release();
            entries_.pop_back();
        }
        return &entries_.front().shadow;
    }

  private:
    static constexpr size_t kCapacity = 32;
    struct Entry {
        Key key;
        KeptShadow shadow;
        int left, top;
    };
    std::list<Entry> entries_;
};

void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time);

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

// A plain layer that shows nothing but its contents image, masked by a painting (a scratch card's
// hidden picture): the picture goes straight through the painting's coverage, without the two
// offscreen groups of a general mask, so that a scratch frame costs what it would by hand. False,
// drawing nothing, when the pair is not that simple.
bool drawContentsThroughPainting(cairo_t* cr, const Layer& model, const Layer& p,
                                 const Layer& mask) {
    const auto* painting = dynamic_cast<const PaintLayer*>(&mask);
    if (!painting || typeid(p) != typeid(Layer) || !model.sublayers().empty() || !p.contents() ||
        p.drawHandler() || !p.backgroundColor().isClear() ||
        (p.borderWidth() > 0 && !p.borderColor().isClear()) ||
        (p.masksToBounds() && p.cornerRadius() > 0)) {
        return false;
    }
    const Image& image = *p.contents();
    const Rect& b = p.bounds();
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || b.isEmpty()) return true;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    cairo_pattern_t* picture = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_extend(picture, CAIRO_EXTEND_PAD);
    // User space of the layer -> the picture's pixels.
    cairo_matrix_t toPixels;
    cairo_matrix_init_translate(&toPixels, -b.origin.x, -b.origin.y);
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, image.pixelWidth() / b.size.width,
                            image.pixelHeight() / b.size.height);
    cairo_matrix_multiply(&toPixels, &toPixels, &scale);
    cairo_pattern_set_matrix(picture, &toPixels);
    cairo_set_source(cr, picture);
    const bool painted = painting->paintSourceThroughPainting(cr);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
    return painted;
}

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

void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time) {
    thread_local ShapeShadowCache cache;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const double sigma = shadowSigma(cr, p);
    const ShapeShadowCache::Key key{ctm.xx,
                                    ctm.yx,
                                    ctm.xy,
                                    ctm.yy,
                                    p.bounds().size.width,
                                    p.bounds().size.height,
                                    p.cornerRadius(),
                                    p.backgroundColor().a,
                                    p.borderWidth(),
                                    p.borderColor().a,
                                    sigma};
    int left = 0, top = 0;
    KeptShadow* shadow = cache.find(key, &left, &top, [&](int* l, int* t) {
        // The body drawn with the device origin of the layer at 0.
        cairo_surface_t* drawing =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* rc = cairo_create(drawing);
        cairo_matrix_t m = ctm;
        m.x0 = m.y0 = 0;
        cairo_set_matrix(rc, &m);
        drawBody(rc, model, p, time);
        cairo_destroy(rc);
        const double inf = std::numeric_limits<double>::infinity();
        cairo_surface_t* made = blurredAlpha(drawing, sigma, -inf, -inf, inf, inf, l, t);
        cairo_surface_destroy(drawing);
        return made;
    });
    if (shadow) paintShadow(cr, p, *shadow, ctm.x0 + left, ctm.y0 + top);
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
        if (FrameDamage::outsideDamage(cr, model)) {  // a host drawing only what changed
            cairo_restore(cr);
            return;
        }
    } else {
        cairo_translate(cr, -p.bounds().origin.x, -p.bounds().origin.y);
    }

    const bool grouped = opacity < 1;
    const bool shadow = p.shadowOpacity() > 0 && p.shadowColor().a > 0 && !p.masksToBounds();
    const LayerPtr& mask = p.mask();

    // The body, multiplied by the mask's alpha when there is a mask.
    auto drawMasked = [&](cairo_t* c) {
        if (!mask) {
            drawBody(c, model, p, time);
            return;
        }
        if (drawContentsThroughPainting(c, model, p, *mask)) return;
        cairo_push_group(c);
        drawBody(c, model, p, time);
        cairo_pattern_t* body = cairo_pop_group(c);
        cairo_push_group(c);
        drawLayer(c, *mask, time, true);
        cairo_pattern_t* maskPattern = cairo_pop_group(c);
        cairo_set_source(c, body);
        cairo_mask(c, maskPattern);
        cairo_pattern_destroy(maskPattern);
        cairo_pattern_destroy(body);
    };

    if (grouped) cairo_push_group(cr);
    if (shadow && castsShapeShadow(model, p)) {
        drawShapeShadow(cr, model, p, time);
        drawMasked(cr);
    } else if (shadow) {
        // Recorded first, so that the shadow can be made from what is actually drawn.
        cairo_surface_t* drawing =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* rc = cairo_create(drawing);
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        cairo_set_matrix(rc, &ctm);
        drawMasked(rc);
        cairo_destroy(rc);
        drawWithShadow(cr, drawing, p);
        cairo_surface_destroy(drawing);
    } else {
        drawMasked(cr);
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
