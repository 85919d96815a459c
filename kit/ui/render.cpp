// The drawing walk: each layer of a tree drawn with its presentation values, bottom to top (its
// shadow, background, contents, drawing, sublayers and border; see render.h), through its mask and
// at its opacity, and the render calls that start it.
//
// The walk asks the other parts of the renderer, each in a file of its own: what later layers hide
// (render_occlusion.cpp), the shadows (render_shadow.cpp), the bitmaps kept of sliding and
// rasterized trees (render_kept.cpp) and the ink of recordings (render_recording.cpp).
#include "kit/ui/render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"
#include "kit/ui/damage.h"
#include "kit/ui/paint_layer.h"
#include "kit/ui/render_internal.h"

namespace kit {
namespace render_detail {

bool usableMatrix(const AffineTransform& m) {
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(m.tx) &&
           std::isfinite(m.ty);
}

bool slidesAt(const Layer& model, double time) {
    if (!model.hasAnimations()) return false;
    for (const std::string& key : model.animationKeys()) {
        const auto animation = model.animationForKey(key);
        if (animation && animation->keyPath().starts_with("position") &&
            animation->isRunningAt(time))
            return true;
    }
    return false;
}

void snapSliding(cairo_matrix_t& m, const Layer& model, double time) {
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || !std::isfinite(m.x0) ||
        !std::isfinite(m.y0) || !slidesAt(model, time))
        return;
    m.x0 = std::round(m.x0);
    m.y0 = std::round(m.y0);
}

namespace {

void applyMatrix(cairo_t* cr, const AffineTransform& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &cm);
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

// The device box of what the layer draws of its own (background, contents, drawing).
Box ownBox(cairo_t* cr, const Layer& p) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (p.masksToBounds()) return outerBox(m, p.bounds());
    const bool drawsMore = p.drawHandler() || typeid(p) != typeid(Layer);
    // An animated copy is new at every frame: its ink is not kept, so it is bounded by what the
    // layer knows of its content, or by the clip.
    if (drawsMore && p.isPresentation()) {
        if (!p.drawHandler())
            if (std::optional<Rect> ink = p.contentInkBound())
                return outerBox(m, p.bounds().unionWith(*ink));
        return clipBox(cr);
    }
    return outerBox(m, drawsMore ? p.bounds().unionWith(keptInkOfOwnDrawing(p)) : p.bounds());
}

// Draws a masked layer's own drawing where nothing covers it when that is a picture through a
// painting (drawContentsThroughPainting); true when nothing more is to be drawn.
bool drawnThroughPainting(cairo_t* cr, const Layer& model, const Layer& p, const Layer& mask,
                          const Node* node) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    Unoccluded visible(cr, ownPaint(node), [&] { return outerBox(m, p.bounds()); });
    if (visible.skip()) return model.sublayers().empty();
    return drawContentsThroughPainting(cr, model, p, mask);
}

}  // namespace

void drawBody(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    const Rect& b = p.bounds();
    const double radius = p.cornerRadius();
    const bool clip = p.masksToBounds();
    auto clipToBounds = [&] {
        cairo_save(cr);
        cairo_new_path(cr);
        appendRoundedRect(cr, b, radius);
        cairo_clip(cr);
    };

    {
        Unoccluded visible(cr, ownPaint(node), [&] { return ownBox(cr, p); });
        if (!visible.skip()) {
            const HiddenBeneath hidden(cr, ownPaint(node));
            if (!p.backgroundColor().isClear()) {
                cairo_new_path(cr);
                appendRoundedRect(cr, b, radius);
                p.backgroundColor().setSource(cr);
                cairo_fill(cr);
            }
            if (clip) clipToBounds();
            if (p.contents()) drawContentsImage(cr, *p.contents(), b);
            if (p.drawHandler()) {
                cairo_save(cr);
                cairo_new_path(cr);
                p.drawHandler()(cr, b);
                cairo_restore(cr);
            }
            p.drawContent(cr);
            if (clip) cairo_restore(cr);
        }
    }

    if (!model.sublayers().empty()) {
        if (clip) clipToBounds();
        for (const LayerPtr& sub : model.sublayers()) drawLayer(cr, *sub, time, true);
        if (clip) cairo_restore(cr);
    }

    const double bw = p.borderWidth();
    if (bw > 0 && !p.borderColor().isClear()) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        Unoccluded visible(cr, afterTreePaint(node), [&] { return outerBox(m, b); });
        if (visible.skip()) return;
        cairo_new_path(cr);
        appendRoundedRect(cr, b.inset(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        cairo_set_line_width(cr, bw);
        p.borderColor().setSource(cr);
        cairo_stroke(cr);
    }
}

void drawMasked(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    const LayerPtr& mask = p.mask();
    if (!mask) {
        drawBody(cr, model, p, time, node);
        return;
    }
    if (drawnThroughPainting(cr, model, p, *mask, node)) return;
    cairo_push_group(cr);
    drawBody(cr, model, p, time, node);
    cairo_pattern_t* body = cairo_pop_group(cr);
    cairo_push_group(cr);
    drawLayer(cr, *mask, time, true);
    cairo_pattern_t* maskPattern = cairo_pop_group(cr);
    cairo_save(cr);
    clipToInkOfGroup(cr, body);
    clipToInkOfGroup(cr, maskPattern);
    cairo_set_source(cr, body);
    cairo_mask(cr, maskPattern);
    cairo_restore(cr);
    cairo_pattern_destroy(maskPattern);
    cairo_pattern_destroy(body);
}

void drawPlaced(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node) {
    const double opacity = std::clamp(p.opacity(), 0.0, 1.0);
    const bool grouped = opacity < 1;
    const bool shadow = p.shadowOpacity() > 0 && p.shadowColor().a > 0 && !p.masksToBounds();

    if (grouped) cairo_push_group(cr);
    if (shadow && castsShapeShadow(model, p)) {
        drawShapeShadow(cr, model, p, time, node);
        drawMasked(cr, model, p, time, node);
    } else if (shadow) {
        drawRecordedWithShadow(cr, model, p, time, node);
    } else {
        drawMasked(cr, model, p, time, node);
    }
    if (grouped) {
        cairo_pattern_t* group = cairo_pop_group(cr);
        clipToInkOfGroup(cr, group);
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, opacity);
        cairo_pattern_destroy(group);
    }
}

namespace {

void drawLayer(cairo_t* cr, const Layer& model, double time, bool ownGeometry) {
    // Collected for this frame, unless drawn apart (a mask) or outside a render call.
    const Node* node = gOcclusion ? gOcclusion->find(model) : nullptr;
    std::shared_ptr<const Layer> presented = node ? node->presented : model.presentationLayer(time);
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
        cairo_matrix_t device, snapped;
        cairo_get_matrix(cr, &device);
        snapped = device;
        snapSliding(snapped, model, time);
        if (snapped.x0 != device.x0 || snapped.y0 != device.y0)
            cairo_translate(cr, (snapped.x0 - device.x0) / device.xx,
                            (snapped.y0 - device.y0) / device.yy);
        if (FrameDamage::outsideDamage(cr, model)) {  // a host drawing only what changed
            cairo_restore(cr);
            return;
        }
    } else {
        cairo_translate(cr, -p.bounds().origin.x, -p.bounds().origin.y);
    }

    if (!(node && ownGeometry && drawnKept(cr, model, p, time, node)))
        drawPlaced(cr, model, p, time, node);
    cairo_restore(cr);
}

// One render call while it lives: the kept bitmaps' bookkeeping around it, and its occlusion.
class RenderCall {
  public:
    RenderCall(cairo_t* cr, const std::vector<const Layer*>& roots, double time, bool ownGeometry)
        : kept_(occlusionCulling()), occlusion_(cr, roots, time, ownGeometry) {}

  private:
    KeptRenderCall kept_;
    OcclusionScope occlusion_;
};

}  // namespace

}  // namespace render_detail

using render_detail::Box;
using render_detail::clipBox;
using render_detail::drawLayer;
using render_detail::kBackground;
using render_detail::RenderCall;
using render_detail::Unoccluded;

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
    RenderCall call(cr, {&layer}, time, false);
    drawLayer(cr, layer, time, false);
}

void renderLayer(cairo_t* cr, const Layer& layer) {
    renderLayer(cr, layer, Clock::current().now());
}

void renderLayerInSuperlayer(cairo_t* cr, const Layer& layer, double time) {
    RenderCall call(cr, {&layer}, time, true);
    drawLayer(cr, layer, time, true);
}

void renderLayersInSuperlayer(cairo_t* cr, const std::vector<LayerPtr>& layers, double time,
                              const std::optional<Color>& background) {
    std::vector<const Layer*> roots;
    for (const LayerPtr& layer : layers) roots.push_back(layer.get());
    RenderCall call(cr, roots, time, true);
    if (background) {
        const Box all = clipBox(cr);
        Unoccluded visible(cr, kBackground, [&] { return all; });
        if (!visible.skip()) {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            background->setSource(cr);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    for (const Layer* root : roots) drawLayer(cr, *root, time, true);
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
