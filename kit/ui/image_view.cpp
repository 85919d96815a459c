/*
 * Places and draws an image inside a view's bounds according to a content mode. rectForContentMode
 * computes the target rectangle, and both drawing and the opaque-area handler installed on the
 * layer use it, so they agree on where the picture lies. Changing the image redraws and, under
 * constraint layout, asks the superview for a new layout pass, since the intrinsic size follows
 * the image.
 */
#include "kit/ui/image_view.h"

#include <algorithm>

namespace kit {

Rect rectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds) {
    const double w = imageSize.width, h = imageSize.height;
    const double bw = bounds.width(), bh = bounds.height();
    const double x0 = bounds.x(), y0 = bounds.y();
    switch (mode) {
        case ContentMode::ScaleToFill:
            return bounds;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An empty image size would divide by zero, so the scaled modes fall back to
            // stretching over the bounds.
            if (w <= 0 || h <= 0) return bounds;
            double sx = bw / w, sy = bh / h;
            // Fit takes the smaller scale and fill the larger: a 200×100 image in 100×100 bounds
            // gets 0.5 (100×50 at y offset 25) or 1 (200×100 at x offset -50).
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double dw = w * s, dh = h * s;
            return {x0 + (bw - dw) / 2, y0 + (bh - dh) / 2, dw, dh};
        }
        case ContentMode::Center:
            // Fixed-size modes keep the image's own size, so a larger image gives negative offsets
            // and overflows the bounds.
            return {x0 + (bw - w) / 2, y0 + (bh - h) / 2, w, h};
        case ContentMode::Top:
            return {x0 + (bw - w) / 2, y0, w, h};
        case ContentMode::Bottom:
            return {x0 + (bw - w) / 2, y0 + bh - h, w, h};
        case ContentMode::Left:
            return {x0, y0 + (bh - h) / 2, w, h};
        case ContentMode::Right:
            return {x0 + bw - w, y0 + (bh - h) / 2, w, h};
        case ContentMode::TopLeft:
            return {x0, y0, w, h};
        case ContentMode::TopRight:
            return {x0 + bw - w, y0, w, h};
        case ContentMode::BottomLeft:
            return {x0, y0 + bh - h, w, h};
        case ContentMode::BottomRight:
            return {x0 + bw - w, y0 + bh - h, w, h};
    }
    // Reached only for a value outside the listed enumerators.
    return bounds;
}

ImageViewPtr ImageView::make(ImagePtr image) {
    Size size = image ? image->size() : Size{};
    auto view = kit::make<ImageView>(Rect({0, 0}, size));
    view->setImage(std::move(image));
    return view;
}

ImageView::ImageView(MakeKey key, const Rect& frame) : View(key, frame) {
    setUserInteractionEnabled(false);
    // An opaque picture hides what lies beneath where it is drawn.
    layer()->setOpaqueAreaHandler([this](const Rect& rect) {
        // An empty Rect means no opaque area: there is no image, the queried rect is empty, or the
        // picture is not opaque.
        if (!image_ || rect.isEmpty() || !image_->isOpaque()) return Rect();
        return rectForContentMode(contentMode_, image_->size(), rect);
    });
}

ImageView::~ImageView() {
    // The handler captures this as a raw pointer, so it is cleared before the view is destroyed.
    layer()->setOpaqueAreaHandler(nullptr);
}

void ImageView::setImage(ImagePtr image) {
    // Setting the same pointer again does nothing, not even a redraw.
    if (image == image_) return;
    image_ = std::move(image);
    setNeedsDisplay();
    if (!translatesAutoresizingMaskIntoConstraints()) {
        if (auto parent = superview()) parent->setNeedsLayout();
    }
}

void ImageView::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const {
    return image_ ? image_->size() : Size{};
}

Size ImageView::intrinsicContentSize() const {
    // Without an image this gives -1 by -1, unlike sizeThatFits, which gives zero.
    return image_ ? image_->size() : Size{-1, -1};
}

void ImageView::draw(cairo_t* cr, const Rect& rect) {
    if (!image_ || rect.isEmpty()) return;
    image_->drawInRect(cr, rectForContentMode(contentMode_, image_->size(), rect));
}

}  // namespace kit
