// Shadows: the blurred alpha of what a layer draws, painted beneath it.
//
// A shadow is made of the ink of the layer's drawing, recorded unculled (see
// render_recording.cpp), blurred by three box blurs in a row (a Gaussian of the shadow radius
// in device pixels) and painted in the shadow's colour where nothing painted later covers it. The
// shadow of a plain layer depends only on its shape, so its blurred shapes are kept per look and
// device size.
//
// This file owns the blur, the masks kept between frames and both ways of casting a shadow.
#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <optional>
#include <typeinfo>
#include <vector>

#include "kit/ui/render.h"
#include "kit/ui/render_internal.h"

namespace kit::render_detail {

namespace {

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
    const std::optional<Rect> ink = recordedInk(drawing);
    if (!ink &&
        !(std::isfinite(lx0) && std::isfinite(ly0) && std::isfinite(lx1) && std::isfinite(ly1)))
        return nullptr;
    // Ink that cairo cannot bound counts wherever it is looked for.
    const Rect drawn = ink ? *ink : Rect(lx0, ly0, lx1 - lx0, ly1 - ly0);
    if (drawn.isEmpty()) return nullptr;
    const double ix = drawn.minX(), iy = drawn.minY(), iw = drawn.width(), ih = drawn.height();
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
            moved =
                cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(mask) + 1,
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

// Paints a shadow mask whose top left is at a device point, shifted by the shadow's offset, where
// nothing painted after `paint` covers it.
void paintShadow(cairo_t* cr, const Layer& p, KeptShadow& kept, double x, double y, Paint paint) {
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double left = 0, top = 0;
    cairo_surface_t* mask = kept.at(x + ox, y + oy, &left, &top);
    const Box box{int(left), int(top), int(left) + cairo_image_surface_get_width(mask),
                  int(top) + cairo_image_surface_get_height(mask)};
    Unoccluded visible(cr, paint, [&] { return box; });
    if (visible.skip()) return;
    const Color c = p.shadowColor();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * std::clamp(p.shadowOpacity(), 0.0, 1.0));
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
}

// The device box of what may show on `cr` of a layer's drawing and of the shadow it casts: the
// clip, grown by the shadow's blur and offset.
Rect shadowedReach(cairo_t* cr, const Layer& p) {
    const double sigma = shadowSigma(cr, p);
    double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    const double reach = 3 * sigma + 2 + std::fabs(ox) + std::fabs(oy);
    return Rect(cx0 - reach, cy0 - reach, cx1 - cx0 + 2 * reach, cy1 - cy0 + 2 * reach);
}

// Draws the shadow of `drawing` (a recording made with the matrix `cr` has now) and then the
// drawing itself, each where nothing painted after it covers it. Only the drawn part of the
// recording within reach of the visible area is rasterised and blurred.
void drawWithShadow(cairo_t* cr, cairo_surface_t* drawing, const Layer& p, Paint shadowPaint,
                    Paint drawingPaint) {
    const Rect reach = shadowedReach(cr, p);
    int left = 0, top = 0;
    KeptShadow shadow;
    shadow.mask = blurredAlpha(drawing, shadowSigma(cr, p), reach.minX(), reach.minY(),
                               reach.maxX(), reach.maxY(), &left, &top);
    if (shadow.mask) paintShadow(cr, p, shadow, left, top, shadowPaint);
    shadow.release();

    // Painted within its ink only: an unbounded recording would otherwise be replayed over the
    // whole clip.
    const Rect ink = recordedInk(drawing).value_or(reach);
    if (ink.isEmpty()) return;
    const double ix = ink.minX(), iy = ink.minY(), iw = ink.width(), ih = ink.height();
    const Box inkBox{toPixel(ix, false), toPixel(iy, false), toPixel(ix + iw, true),
                     toPixel(iy + ih, true)};
    Unoccluded visible(cr, drawingPaint, [&] { return inkBox; });
    if (visible.skip()) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(ix), std::floor(iy), std::ceil(ix + iw) - std::floor(ix),
                    std::ceil(iy + ih) - std::floor(iy));
    cairo_clip(cr);
    cairo_set_source_surface(cr, drawing, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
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

}  // namespace

bool castsShapeShadow(const Layer& model, const Layer& p) {
    return typeid(p) == typeid(Layer) && model.sublayers().empty() && !p.contents() && !p.mask() &&
           keptInkOfOwnDrawing(p).isEmpty();
}

void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                     const Node* node) {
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
        drawBody(rc, model, p, time, nullptr);
        cairo_destroy(rc);
        const double inf = std::numeric_limits<double>::infinity();
        cairo_surface_t* made = blurredAlpha(drawing, sigma, -inf, -inf, inf, inf, l, t);
        cairo_surface_destroy(drawing);
        return made;
    });
    if (shadow) paintShadow(cr, p, *shadow, ctm.x0 + left, ctm.y0 + top, shadowPaint(node));
}

void drawRecordedWithShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                            const Node* node) {
    // Recorded first, so that the shadow can be made from what is actually drawn; nothing of
    // it is culled.
    cairo_surface_t* drawing = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rc = cairo_create(drawing);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Only what may show counts; the clip also bounds the recording's ink where cairo cannot.
    const Rect reach = shadowedReach(cr, p);
    clipToDeviceRect(rc, reach.minX(), reach.minY(), reach.maxX(), reach.maxY());
    cairo_set_matrix(rc, &ctm);
    {
        OcclusionSuspended whole;
        drawMasked(rc, model, p, time, nullptr);
    }
    cairo_destroy(rc);
    drawWithShadow(cr, drawing, p, shadowPaint(node), afterTreePaint(node));
    cairo_surface_destroy(drawing);
}

}  // namespace kit::render_detail
