// Kept bitmaps: sliding and rasterized layers kept as one picture.
//
// A layer that slides (see slidesAt) while nothing else of its tree changes, a screen pushed or
// popped, is drawn once into a bitmap of device pixels and copied from it in the frames after:
// its pictures, texts and shadows are not composed again at every frame. So is a layer that
// asks for it (shouldRasterize) while its tree stays still beside something that moves. A layer
// that starts to slide is kept from its first frame; otherwise (a rasterized layer, a tree that
// changed) from the second frame in a row that draws it unchanged (the same changes of every
// layer of the tree and its masks, no other animation running, the same scale and fraction of a
// pixel). It is dropped at the first render call with culling on that does not draw it so; a
// render call with culling off (a host checking its frames against frames drawn whole) neither
// uses nor drops it, so such a host compares the frames drawn from kept bitmaps too. The bitmap
// covers what the tree's geometry lets it reach (treeReach) and is drawn straight into, culled
// only by what the tree's own opaque layers cover; it is copied only within the box of its ink. A
// bitmap opaque in every pixel of that box (a screen) is copied over what lies beneath it rather
// than blended with it.
//
// This file owns those bitmaps: when a tree is kept, making its bitmap, drawing from it, and
// dropping it at the end of a render call that did not draw from it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "kit/ui/render.h"
#include "kit/ui/render_internal.h"

namespace kit::render_detail {

namespace {

struct KeptSlide {
    uint64_t signature = 0;
    cairo_matrix_t matrix{};  // the device matrix less its whole pixels
    cairo_surface_t* pixels = nullptr;
    InkBands bands;         // where the pixels are not transparent
    Box ink;                // the box of those pixels, within the bitmap
    int left = 0, top = 0;  // the bitmap's place, from the whole pixels of the matrix's origin
    unsigned render = 0;    // the render call that last drew it
    bool made = false;      // pixels made (null: it draws nothing)
    bool opaque = false;    // every pixel of the bitmap opaque: copied rather than blended
    bool direct = false;    // too large, or ink cairo cannot bound: drawn directly
    ~KeptSlide() {
        if (pixels) cairo_surface_destroy(pixels);
    }
};

struct KeptSlides {
    std::unordered_map<const Layer*, std::unique_ptr<KeptSlide>> slides;
    unsigned render = 0;  // the outermost render call under way
    int keeping = 0;      // drawing a kept bitmap: nothing within is kept apart
};
thread_local KeptSlides gKept;

// The largest kept bitmap, in device pixels a side; larger trees are drawn directly.
constexpr int kLargestKept = 4096;

// Mixes the changes of every layer of the tree into `signature`; false when one of them (but the
// root's sliding) animates at `time`.
bool stillSignature(const Layer& layer, double time, bool root, uint64_t& signature) {
    signature = (signature ^ layer.changeSerial()) * 0x100000001b3ULL;
    if (layer.hasAnimations()) {
        for (const std::string& key : layer.animationKeys()) {
            const auto animation = layer.animationForKey(key);
            if (!animation || !animation->isRunningAt(time)) continue;
            if (!root || !animation->keyPath().starts_with("position")) return false;
        }
        if (!root && layer.isAnimatingAt(time)) return false;  // those without a key
    }
    if (layer.mask() && !stillSignature(*layer.mask(), time, false, signature)) return false;
    for (const LayerPtr& sub : layer.sublayers())
        if (!stillSignature(*sub, time, false, signature)) return false;
    return true;
}

// A few device pixels round a reach: antialiased edges and resampled pictures reach a pixel
// beyond the shape's own edge.
constexpr int kReachMargin = 2;

// The device box (under `m`, which places the layer) that the layer's tree may ink: its
// background, contents and border within its bounds, its own drawing where it leaves ink, its
// sublayers (within its bounds when it clips them) and its shadow's reach. Empty when it shows
// nothing. A mask only takes away.
Box treeReach(const cairo_matrix_t& m, const Layer& model, const Layer& p, double time) {
    if (p.isHidden() || p.opacity() <= 0) return {};
    Box reach;
    if (!p.backgroundColor().isClear() || p.contents() ||
        (p.borderWidth() > 0 && !p.borderColor().isClear()))
        reach = outerBox(m, p.bounds());
    if (p.drawHandler() || typeid(p) != typeid(Layer)) {
        const Rect ink = keptInkOfOwnDrawing(p);
        if (!ink.isEmpty()) reach = reach.unionWith(outerBox(m, ink));
    }
    for (const LayerPtr& sub : model.sublayers()) {
        const Node* node = gOcclusion ? gOcclusion->find(*sub) : nullptr;
        const std::shared_ptr<const Layer> presented =
            node ? node->presented : sub->presentationLayer(time);
        const AffineTransform t = presented->transformToSuperlayer();
        if (!usableMatrix(t)) continue;
        cairo_matrix_t own, placed;
        cairo_matrix_init(&own, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_matrix_multiply(&placed, &own, &m);
        reach = reach.unionWith(treeReach(placed, *sub, *presented, time));
    }
    if (reach.empty()) return {};
    if (p.masksToBounds()) return reach.intersection(outerBox(m, p.bounds())).grown(kReachMargin);
    if (p.shadowOpacity() > 0 && p.shadowColor().a > 0) {
        const double sigma = std::max(0.0, p.shadowRadius()) * std::hypot(m.xx, m.yx);
        double ox = p.shadowOffset().width, oy = p.shadowOffset().height;
        cairo_matrix_transform_distance(&m, &ox, &oy);
        const double by = 3 * sigma + 2 + std::fabs(ox) + std::fabs(oy);
        if (!(by < kFarthest))  // reaches everywhere
            return {-int(kFarthest), -int(kFarthest), int(kFarthest), int(kFarthest)};
        reach = reach.grown(int(std::ceil(by)));
    }
    return reach.grown(kReachMargin);
}

// The box of the pixels of a bitmap that are not transparent, from its ink bands' rows (empty
// when there are none).
Box inkBoxOf(const InkBands& bands) {
    Box box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (size_t y = 0; y < bands.rows.size(); ++y) {
        const InkSpan& span = bands.rows[y];
        if (span.first > span.last) continue;
        box = {std::min(box.x0, span.first), std::min(box.y0, int(y)),
               std::max(box.x1, span.last + 1), int(y) + 1};
    }
    return box.empty() ? Box{} : box;
}

// Whether every pixel of an ARGB32 bitmap within `box` is opaque.
bool everyPixelOpaque(cairo_surface_t* pixels, const Box& box) {
    cairo_surface_flush(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    for (int y = box.y0; y < box.y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint32_t all = 0xff000000u;
        for (int x = box.x0; x < box.x1; ++x) all &= row[x];
        if (all < 0xff000000u) return false;
    }
    return true;
}

// Draws the tree of a layer into a new kept bitmap, `m` placing it on the frame as it is drawn
// now, with its origin in the device pixel (originX, originY). The bitmap's pixels are those of
// the frame (the same device coordinates, moved by whole pixels), so that what is rounded to
// whole pixels (glyphs, edges at half a pixel) falls as it does when the tree is drawn directly.
void makeKept(KeptSlide& kept, const Layer& model, const Layer& p, double time,
              const cairo_matrix_t& m, int originX, int originY) {
    kept.made = true;
    const Box reach = treeReach(m, model, p, time);
    if (reach.empty()) return;  // draws nothing
    const int width = reach.x1 - reach.x0, height = reach.y1 - reach.y0;
    if (width > kLargestKept || height > kLargestKept) {
        kept.direct = true;
        return;
    }
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        kept.direct = true;
        return;
    }
    cairo_surface_set_device_offset(pixels, -reach.x0, -reach.y0);
    cairo_t* pc = cairo_create(pixels);
    cairo_set_matrix(pc, &m);
    {
        // Culled by what the tree itself covers only: what lies over it on the frame moves
        // apart from it.
        Occlusion own(pc, model, time);
        Occlusion* frame = gOcclusion;
        gOcclusion = &own;
        ++gKept.keeping;
        drawPlaced(pc, model, p, time, own.find(model));
        --gKept.keeping;
        gOcclusion = frame;
    }
    cairo_destroy(pc);
    cairo_surface_flush(pixels);
    cairo_surface_set_device_offset(pixels, 0, 0);
    kept.bands = inkBandsOf(pixels);
    kept.ink = inkBoxOf(kept.bands);
    if (kept.ink.empty()) {
        cairo_surface_destroy(pixels);
        return;
    }
    kept.pixels = pixels;
    kept.opaque = everyPixelOpaque(pixels, kept.ink);
    kept.left = reach.x0 - originX;
    kept.top = reach.y0 - originY;
}

}  // namespace

bool drawnKept(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    if (gKept.keeping) return false;
    const bool sliding = slidesAt(model, time);
    if (!(p.shouldRasterize() || sliding)) return false;
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !std::isfinite(m.x0) || !std::isfinite(m.y0)) return false;
    uint64_t signature = 0xcbf29ce484222325ULL;
    if (!stillSignature(model, time, true, signature)) return false;
    // The bitmap is drawn at the fraction of a pixel the layer lies at (none while it slides)
    // and copied at whole pixels.
    const double originX = std::floor(m.x0), originY = std::floor(m.y0);
    cairo_matrix_t fraction = m;
    fraction.x0 -= originX;
    fraction.y0 -= originY;

    std::unique_ptr<KeptSlide>& slot = gKept.slides[&model];
    const bool starts = !slot && sliding;
    const bool same = slot && slot->signature == signature && slot->matrix.xx == fraction.xx &&
                      slot->matrix.yy == fraction.yy && slot->matrix.x0 == fraction.x0 &&
                      slot->matrix.y0 == fraction.y0;
    if (!same) {
        slot = std::make_unique<KeptSlide>();
        slot->signature = signature;
        slot->matrix = fraction;
        slot->render = gKept.render;
        if (!starts) return false;
    }
    slot->render = gKept.render;
    KeptSlide& kept = *slot;
    if (kept.direct) return false;
    if (!kept.made) {
        makeKept(kept, model, p, time, m, int(originX), int(originY));
        if (kept.direct) return false;
    }
    if (!kept.pixels) return true;  // draws nothing
    // The box of the ink on the frame, and the bitmap's top left.
    const int x = int(originX) + kept.left + kept.ink.x0, y = int(originY) + kept.top + kept.ink.y0;
    const int width = kept.ink.x1 - kept.ink.x0, height = kept.ink.y1 - kept.ink.y0;
    const int bitmapX = x - kept.ink.x0, bitmapY = y - kept.ink.y0;
    // Only what is painted after the whole tree may hide it.
    Unoccluded visible(cr, afterTreePaint(node), [&] { return Box{x, y, x + width, y + height}; });
    if (visible.skip()) return true;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    // An opaque bitmap replaces what lies beneath it: a copy, cheaper than blending each pixel.
    if (kept.opaque) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Blended over what lies beneath, its empty parts change nothing.
    if (kept.bands.worthClipping && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER)
        clipToInkBands(cr, kept.bands, bitmapX, bitmapY);
    cairo_set_source_surface(cr, kept.pixels, bitmapX, bitmapY);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

KeptRenderCall::KeptRenderCall(bool culled) : outermost_(++depth() == 1), culled_(culled) {
    if (outermost_) ++gKept.render;
}

KeptRenderCall::~KeptRenderCall() {
    --depth();
    // Sliding layers not drawn from a kept bitmap by this render call are kept no more. A call
    // drawing everything (culling off) neither uses nor drops them.
    if (outermost_ && culled_)
        std::erase_if(gKept.slides, [](const auto& s) { return s.second->render != gKept.render; });
}

int& KeptRenderCall::depth() {
    thread_local int calls = 0;
    return calls;
}

}  // namespace kit::render_detail
