/*
 * Records strokes in an alpha-only coverage bitmap at the layer's pixel scale, then draws it as a
 * mask filled with the stroke color. Each stroke runs beginPainting, then the path, then
 * endPainting. beginPainting makes or reuses a canvas sized to the bounds and resets its context;
 * endPainting strokes, marks the canvas painted and reports the changed region. Strokes build up
 * on the canvas until the bounds or scale change or clear() drops it. Presentation copies share
 * the canvas pointer.
 */
#include "kit/ui/paint_layer.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/image.h"

namespace kit {

// The coverage bitmap (A8, one byte per device pixel) and a context kept open on it.
struct PaintLayer::Canvas {
    // Cairo reports a failed surface through its status, not a null pointer, and usable() checks
    // that status.
    Canvas(int width, int height, double pixelScale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)),
          cr(cairo_create(surface)),
          scale(pixelScale) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool usable() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

    cairo_surface_t* surface;
    cairo_t* cr;
    double scale;
    bool painted = false;
};

PaintLayer::PaintLayer(MakeKey key) : Layer(key) {}
PaintLayer::~PaintLayer() = default;

void PaintLayer::setContentsScale(double scale) {
    contentsScale_ = scale;
    // The mask stays the same, but its fill color changes, so the whole layer redraws.
    changed();
}
void PaintLayer::setStrokeColor(const Color& color) {
    style_.color = color;
    changed();
}
void PaintLayer::setLineWidth(double width) {
    // Width, cap and join affect only later strokes, so no redraw is needed.
    style_.lineWidth = width;
}
void PaintLayer::setLineCap(cairo_line_cap_t cap) {
    style_.cap = cap;
}
void PaintLayer::setLineJoin(cairo_line_join_t join) {
    style_.join = join;
}

cairo_t* PaintLayer::beginPainting(bool* replaced) {
    *replaced = false;
    const Rect b = bounds().standardized();
    if (b.isEmpty()) return nullptr;
    // A scale of 0 or less falls back to the screen's scale.
    const double scale = contentsScale_ > 0 ? contentsScale_ : screenScale();
    // The tiny subtraction keeps a product that overshoots a whole number only by rounding from
    // gaining a pixel. Example: width 100.5 at scale 2 gives 201 pixels.
    const int width = static_cast<int>(std::ceil(b.size.width * scale - 1e-9));
    const int height = static_cast<int>(std::ceil(b.size.height * scale - 1e-9));
    if (!canvas_ || canvas_->scale != scale ||
        cairo_image_surface_get_width(canvas_->surface) != width ||
        cairo_image_surface_get_height(canvas_->surface) != height) {
        *replaced = canvas_ && canvas_->painted;
        canvas_ = std::make_shared<Canvas>(width, height, scale);
        // If no surface can be made, there is no canvas and the stroke is skipped.
        if (!canvas_->usable()) {
            canvas_.reset();
            return nullptr;
        }
    }
    cairo_t* cr = canvas_->cr;
    // Maps layer points to pixels: the bounds' origin lands on pixel (0,0). The source is opaque
    // black because only alpha is kept; the color is applied when drawing.
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -b.origin.x, -b.origin.y);
    cairo_new_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_width(cr, style_.lineWidth);
    cairo_set_line_cap(cr, style_.cap);
    cairo_set_line_join(cr, style_.join);
    return cr;
}

void PaintLayer::endPainting(cairo_t* cr, bool replaced, const Rect& reach) {
    double x0, y0, x1, y1;
    // Extents are read before cairo_stroke because stroking clears the path.
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    cairo_surface_flush(canvas_->surface);
    canvas_->painted = true;
    if (replaced) {
        changed();
        return;
    }
    // The stroke's extents hold its joins; a line of no length still draws its cap (a round dot,
    // or a square one), which the points' box widened by the cap's reach holds. Two pixels of the
    // bitmap more: its pixels are resampled when the layer is drawn at another scale.
    const double cap =
        style_.lineWidth * (style_.cap == CAIRO_LINE_CAP_SQUARE ? M_SQRT1_2 : 0.5);
    const double pixels = 2 / canvas_->scale;
    changedPart(Rect(x0, y0, x1 - x0, y1 - y0)
                    .unionWith(reach.inset(-cap, -cap))
                    .inset(-pixels, -pixels));
}

void PaintLayer::strokeLine(Point from, Point to) {
    bool replaced;
    cairo_t* cr = beginPainting(&replaced);
    if (!cr) return;
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    const Rect reach(std::min(from.x, to.x), std::min(from.y, to.y), std::fabs(to.x - from.x),
                     std::fabs(to.y - from.y));
    endPainting(cr, replaced, reach);
}

void PaintLayer::strokePath(const Path& path) {
    if (path.isEmpty()) return;
    bool replaced;
    cairo_t* cr = beginPainting(&replaced);
    if (!cr) return;
    path.replay(cr);
    endPainting(cr, replaced, path.boundingBox());
}

void PaintLayer::clear() {
    if (!canvas_) return;
    canvas_.reset();
    changed();
}

bool PaintLayer::isEmpty() const {
    return !canvas_ || !canvas_->painted;
}

double PaintLayer::coverageAtPoint(Point point) const {
    if (isEmpty()) return 0;
    const Rect b = bounds().standardized();
    // Example: origin (10,10) at scale 2 maps the point (12.3,10) to pixel (4,0). Pixels outside
    // the bitmap read as 0.
    const int x = static_cast<int>(std::floor((point.x - b.origin.x) * canvas_->scale));
    const int y = static_cast<int>(std::floor((point.y - b.origin.y) * canvas_->scale));
    cairo_surface_t* s = canvas_->surface;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) ||
        y >= cairo_image_surface_get_height(s)) {
        return 0;
    }
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The A8 byte gives coverage from 0 to 1.
    return data[y * cairo_image_surface_get_stride(s) + x] / 255.0;
}

void PaintLayer::drawContent(cairo_t* cr) const {
    // A clear stroke color draws nothing.
    if (isEmpty() || style_.color.isClear()) return;
    const Rect b = bounds().standardized();
    cairo_save(cr);
    cairo_translate(cr, b.origin.x, b.origin.y);
    // Undoes the pixel scale, so each bitmap pixel covers 1/scale points.
    cairo_scale(cr, 1 / canvas_->scale, 1 / canvas_->scale);
    style_.color.setSource(cr);
    cairo_mask_surface(cr, canvas_->surface, 0, 0);
    cairo_restore(cr);
}

bool PaintLayer::paintSourceThroughPainting(cairo_t* cr) const {
    // Takes this path only when the painting would be all the layer shows, fully opaque. Any other
    // visible property returns false so the normal drawing runs.
    if (isHidden() || opacity() != 1 || hasAnimations() || !sublayers().empty() || mask() ||
        contents() || drawHandler() || !backgroundColor().isClear() || shadowOpacity() > 0 ||
        (borderWidth() > 0 && !borderColor().isClear()) || style_.color.a != 1) {
        return false;
    }
    if (isEmpty()) return true;  // nothing shows through an empty painting
    const AffineTransform m = transformToSuperlayer();
    cairo_matrix_t placed;
    cairo_matrix_init(&placed, m.a, m.b, m.c, m.d, m.tx, m.ty);
    const Rect b = bounds().standardized();
    cairo_save(cr);
    cairo_transform(cr, &placed);
    cairo_translate(cr, b.origin.x, b.origin.y);
    cairo_scale(cr, 1 / canvas_->scale, 1 / canvas_->scale);
    // Masks the caller's current source through the bitmap, placed by the layer's transform to its
    // superlayer.
    cairo_mask_surface(cr, canvas_->surface, 0, 0);
    cairo_restore(cr);
    return true;
}

LayerPtr PaintLayer::makePresentationCopy() const {
    auto copy = kit::make<PaintLayer>();
    copyPropertiesTo(*copy);
    copy->contentsScale_ = contentsScale_;
    copy->style_ = style_;
    // The copy shares the canvas, so strokes added to it show in both until a resize or clear
    // replaces this layer's canvas.
    copy->canvas_ = canvas_;
    return copy;
}

}  // namespace kit
