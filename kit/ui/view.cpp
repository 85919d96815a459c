/*
 * Implements views, each keeping its geometry and look in its own layer; the setters for bounds,
 * position, transform, opacity and background colour skip equal values and pass real changes
 * through animatableChange. Subviews sit in a vector whose order matches the order of their
 * layers, with the frontmost last, and insertSubviewAt is the one path that adds or reorders them,
 * sending the move and window notifications around the change. A request for layout marks flags up
 * the ancestor chain and, at a visible root window, schedules a pass; layoutTree then lays out
 * dirty views from the top down. Coordinate conversion and hit-testing both go through each
 * layer's transform to its superlayer.
 */
#include "kit/ui/view.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/main_thread.h"
#include "kit/ui/application.h"
#include "kit/ui/gesture.h"
#include "kit/ui/render.h"
#include "kit/ui/window.h"

namespace kit {

// ---- Life ----

View::View(MakeKey key, const Rect& frame) : Responder(key), layer_(Layer::make()) {
    // Set on the layer directly, so construction records no animatable change and runs no
    // autoresizing.
    layer_->setFrame(frame);
    // The view draws its own content through its layer; the default draw does nothing.
    layer_->setDrawHandler([this](cairo_t* cr, const Rect& rect) { draw(cr, rect); });
}

View::~View() {
    // The handler captures a raw `this`; clearing it keeps a layer that something else still holds
    // from drawing through a destroyed view.
    layer_->setDrawHandler(nullptr);
    // Subviews held elsewhere outlive this view, so their back link is dropped and they report no
    // superview.
    for (const ViewPtr& sub : subviews_) sub->superview_.reset();
    for (const GestureRecognizerPtr& r : recognizers_) r->view_.reset();
}

// ---- Geometry ----

Rect View::frame() const {
    return layer_->frame();
}

void View::setFrame(const Rect& frame) {
    requireMainThread();
    // The frame is split: its size goes to the bounds, keeping the bounds origin, and its origin
    // goes to the centre through the anchor point. For example, frame {10, 20, 100, 50} with
    // anchor (0.5, 0.5) gives centre (60, 45).
    const Rect f = frame.standardized();
    const Point anchor = layer_->anchorPoint();
    const Rect b = layer_->bounds();
    setBounds(Rect{b.origin, f.size});
    setCenter(Point{f.origin.x + anchor.x * f.size.width, f.origin.y + anchor.y * f.size.height});
}

Rect View::bounds() const {
    return layer_->bounds();
}

void View::setBounds(const Rect& bounds) {
    requireMainThread();
    const Rect old = layer_->bounds();
    // Equal bounds change nothing: no animation entry and no layout.
    if (old == bounds) return;
    animatableChange("bounds", old, bounds);
    // Only a size change lays out again and autoresizes subviews; moving the origin alone does
    // not.
    if (old.size != bounds.size) boundsSizeChanged(old.size);
}

Point View::center() const {
    return layer_->position();
}

void View::setCenter(Point center) {
    requireMainThread();
    const Point old = layer_->position();
    if (old == center) return;
    animatableChange("position", old, center);
}

AffineTransform View::transform() const {
    return layer_->affineTransform();
}

void View::setTransform(const AffineTransform& transform) {
    requireMainThread();
    // Goes through setLayerTransform so the equality check and animation are shared with 3D
    // transforms.
    setLayerTransform(LayerTransform::fromAffine(transform));
}

LayerTransform View::layerTransform() const {
    return layer_->transform();
}

void View::setLayerTransform(const LayerTransform& transform) {
    requireMainThread();
    const LayerTransform old = layer_->transform();
    if (old == transform) return;
    animatableChange("transform", old, transform);
}

// ---- Appearance ----

double View::alpha() const {
    return layer_->opacity();
}

void View::setAlpha(double alpha) {
    requireMainThread();
    // Clamped before the comparison, so setting 1.5 on a fully opaque view is a no-op.
    alpha = std::clamp(alpha, 0.0, 1.0);
    const double old = layer_->opacity();
    if (old == alpha) return;
    animatableChange("opacity", old, alpha);
}

bool View::isHidden() const {
    return layer_->isHidden();
}

void View::setHidden(bool hidden) {
    requireMainThread();
    if (layer_->isHidden() == hidden) return;
    layer_->setHidden(hidden);
    // Only a window with no superview reports its visibility to the application; a window nested
    // inside another view does not.
    if (auto* window = dynamic_cast<Window*>(this); window && !superview()) {
        if (hidden) {
            Application::shared().windowBecameHidden(*window);
        } else {
            Application::shared().windowBecameVisible(sharedAs<Window>());
        }
    }
}

Color View::backgroundColor() const {
    return layer_->backgroundColor();
}

void View::setBackgroundColor(const Color& color) {
    requireMainThread();
    const Color old = layer_->backgroundColor();
    if (old == color) return;
    animatableChange("backgroundColor", old, color);
}

bool View::clipsToBounds() const {
    return layer_->masksToBounds();
}
void View::setClipsToBounds(bool clips) {
    requireMainThread();
    layer_->setMasksToBounds(clips);
}
void View::setNeedsDisplay() {
    requireMainThread();
    layer_->setNeedsDisplay();
}
void View::draw(cairo_t*, const Rect&) {}

// ---- Tags ----

ViewPtr View::viewWithTag(int tag) {
    // Depth-first, this view before its subviews and subviews in order, so the first match in that
    // order wins.
    if (tag_ == tag) return self();
    for (const ViewPtr& sub : subviews_) {
        if (ViewPtr found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// ---- The tree ----

std::shared_ptr<Window> View::window() const {
    const View* root = this;
    while (ViewPtr s = root->superview()) root = s.get();
    if (auto* w = dynamic_cast<const Window*>(root)) {
        return std::const_pointer_cast<Window>(w->sharedAs<Window>());
    }
    return nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    // The walk starts at this view itself, so a view counts as its own descendant; that is what
    // stops insertSubviewAt adding a view to itself.
    if (!view) return false;
    for (const View* v = this; v;) {
        if (v == view) return true;
        ViewPtr s = v->superview();
        v = s.get();
    }
    return false;
}

void View::addSubview(const ViewPtr& view) {
    requireMainThread();
    // Appending puts the view in front of its siblings.
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const ViewPtr& view, size_t index) {
    requireMainThread();
    insertSubviewAt(view, index);
}

namespace {
// The index of `sibling` among `subviews` without `view` (which may be among them); -1 when the
// sibling is not there.
long indexWithout(const std::vector<ViewPtr>& subviews, const ViewPtr& sibling,
                  const ViewPtr& view) {
    // Counts as if `view` were already taken out, which matches insertSubviewAt erasing it before
    // inserting. For example, with subviews [A, V, B], sibling B and view V, the result is 1.
    long i = 0;
    for (const ViewPtr& v : subviews) {
        if (v == view) continue;
        if (v == sibling) return i;
        ++i;
    }
    return -1;
}
}  // namespace

void View::insertSubviewBelow(const ViewPtr& view, const ViewPtr& sibling) {
    requireMainThread();
    // A sibling that is the view itself, is null or is not a subview here makes the view go to the
    // front.
    const long i = sibling == view ? -1 : indexWithout(subviews_, sibling, view);
    if (!sibling || i < 0) {
        addSubview(view);
        return;
    }
    // Inserting at the sibling's index pushes the sibling one place up, in front of the view.
    insertSubviewAt(view, size_t(i));
}

void View::insertSubviewAbove(const ViewPtr& view, const ViewPtr& sibling) {
    requireMainThread();
    const long i = sibling == view ? -1 : indexWithout(subviews_, sibling, view);
    if (!sibling || i < 0) {
        addSubview(view);
        return;
    }
    insertSubviewAt(view, size_t(i) + 1);
}

void View::bringSubviewToFront(const ViewPtr& view) {
    requireMainThread();
    // Views that are not subviews of this one are ignored.
    if (view && view->superview().get() == this) insertSubviewAt(view, subviews_.size());
}

void View::sendSubviewToBack(const ViewPtr& view) {
    requireMainThread();
    if (view && view->superview().get() == this) insertSubviewAt(view, 0);
}

void View::insertSubviewAt(const ViewPtr& view, size_t index) {
    requireMainThread();
    // A view cannot hold itself or one of its ancestors.
    if (!view || isDescendantOfView(view.get())) return;
    // A strong reference for the whole move, since detaching from the old parent drops that
    // parent's reference.
    ViewPtr keep = view;

    const ViewPtr oldSuper = view->superview();
    if (oldSuper.get() == this) {
        // A move among the subviews: only the order changes; the index counts in the order
        // without the view.
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    } else {
        // Both windows are read before anything moves, since the old one cannot be found after
        // detaching.
        const std::shared_ptr<Window> oldWindow = view->window();
        const std::shared_ptr<Window> newWindow = window();
        view->willMoveToSuperview(self());
        // Window notifications go out only when the window really changes; a move between two
        // views in one window sends none.
        if (oldWindow != newWindow) view->notifyWindowChange(oldWindow, newWindow, true);
        if (oldSuper) oldSuper->detach(view);
        // An index past the end appends: with 3 subviews, index 10 becomes 3.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
        view->superview_ = sharedAs<View>();
        // Done after the vector insert, so the entry at index + 1 is the view that now follows.
        placeLayer(view, index);
        if (oldWindow != newWindow) view->notifyWindowChange(oldWindow, newWindow, false);
        view->didMoveToSuperview();
        didAddSubview(view);
        // The moved view is laid out in its new place, and this view lays out because its set of
        // subviews changed.
        view->setNeedsLayout();
        setNeedsLayout();
        return;
    }
    // A reorder among the same subviews sends no notifications and marks no layout; only the order
    // of views and layers changes.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
    placeLayer(view, index);
}

void View::placeLayer(const ViewPtr& view, size_t index) {
    // Removed first so the layer can be put back anywhere; putting it below the next sibling's
    // layer keeps the layer order equal to the subview order.
    view->layer_->removeFromSuperlayer();
    if (index + 1 < subviews_.size()) {
        layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_);
    } else {
        layer_->addSublayer(view->layer_);
    }
}

void View::detach(const ViewPtr& view) {
    // Only this parent is told here; the child's own notifications are sent by the caller.
    willRemoveSubview(view);
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) subviews_.erase(it);
    view->layer_->removeFromSuperlayer();
    view->superview_.reset();
    setNeedsLayout();
}

void View::removeFromSuperview() {
    requireMainThread();
    const ViewPtr parent = superview();
    if (!parent) return;
    // Detaching drops the parent's reference, which may be the last one.
    const ViewPtr keep = self();
    // Read before detaching, since afterwards the view has no root window.
    const std::shared_ptr<Window> oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWindowChange(oldWindow, nullptr, true);
    parent->detach(keep);
    if (oldWindow) notifyWindowChange(oldWindow, nullptr, false);
    didMoveToSuperview();
}

void View::removeAllSubviews() {
    requireMainThread();
    // Copied because each removal erases from subviews_ while the loop runs.
    const std::vector<ViewPtr> subs = subviews_;
    for (const ViewPtr& sub : subs) sub->removeFromSuperview();
}

void View::notifyWindowChange(const std::shared_ptr<Window>& oldWindow,
                              const std::shared_ptr<Window>& newWindow, bool will) {
    if (will) {
        // Each view in the leaving subtree cancels its own touches, because the recursion below
        // reaches every descendant.
        if (oldWindow) Application::shared().cancelTouchesInView(*this);
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
    }
    // A copy, so callbacks that change subviews do not break the loop; parents hear before their
    // children.
    const std::vector<ViewPtr> subs = subviews_;
    for (const ViewPtr& sub : subs) sub->notifyWindowChange(oldWindow, newWindow, will);
}

ResponderPtr View::nextResponder() const {
    // A view's controller, when set, answers before the superview.
    if (ResponderPtr controller = viewController_.lock()) return controller;
    return superview();
}

// ---- Layout ----

void View::setNeedsLayout() {
    requireMainThread();
    needsLayout_ = true;
    markSubtreeDirty();
}

void View::markSubtreeDirty() {
    View* v = this;
    while (true) {
        // Walking stops at the first ancestor already marked, leaving the rest of the chain and
        // any scheduling as they are, so repeated requests in one pass cost little.
        v->subtreeNeedsLayout_ = true;
        ViewPtr s = v->superview();
        if (!s) break;
        if (s->subtreeNeedsLayout_) return;
        v = s.get();
    }
    // The root: a visible window gets a layout pass on the main queue.
    if (dynamic_cast<Window*>(v) && !v->isHidden()) Application::shared().scheduleLayout();
}

void View::layoutIfNeeded() {
    requireMainThread();
    // Pending layout of ancestors comes first: it may change this view's size.
    View* top = this;
    for (ViewPtr s = superview(); s; s = s->superview()) {
        // Takes the topmost dirty ancestor, not the nearest. For example, with a dirty
        // grandparent, a clean parent and this view dirty, the grandparent's layoutTree runs and
        // reaches this view on the way down.
        if (s->needsLayout_) top = s.get();
    }
    top->layoutTree();
}

void View::layoutTree() {
    if (!needsLayout_ && !subtreeNeedsLayout_) return;
    const ViewPtr keep = self();
    // Bounded, in case a layoutSubviews keeps asking for another pass.
    for (int pass = 0; pass < 8 && (needsLayout_ || subtreeNeedsLayout_); ++pass) {
        // Cleared before the work, so a layoutSubviews that dirties something sets the flag again
        // and another pass runs.
        subtreeNeedsLayout_ = false;
        if (needsLayout_) {
            needsLayout_ = false;
            // Constraints are updated before layoutSubviews, and the owning controller's hooks
            // wrap it.
            updateConstraintsIfNeeded();
            const ResponderPtr controller = viewController_.lock();
            auto* owner = dynamic_cast<ViewLayoutDelegate*>(controller.get());
            if (owner) owner->viewWillLayoutSubviews();
            layoutSubviews();
            if (owner) owner->viewDidLayoutSubviews();
        }
        const std::vector<ViewPtr> subs = subviews_;
        for (const ViewPtr& sub : subs) {
            // Skips subviews that an earlier layout in this pass took away; the copy may still
            // hold them.
            if (sub->superview().get() == this) sub->layoutTree();
        }
    }
}

void View::layoutSubviews() {
    requireMainThread();
    // Overrides that do not call this base version skip solving constraints.
    solveConstraints();
}

Size View::sizeThatFits(Size) const {
    // By default a view fits its current size, so sizeToFit changes nothing unless overridden.
    return bounds().size;
}

void View::sizeToFit() {
    const Rect b = bounds();
    setBounds(Rect{b.origin, sizeThatFits(b.size)});
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    requireMainThread();
    translatesAutoresizing_ = on;
    // The superview places this view, so it lays out again.
    if (ViewPtr s = superview()) s->setNeedsLayout();
}

void View::updateConstraintsIfNeeded() {
    if (!needsUpdateConstraints_) return;
    needsUpdateConstraints_ = false;
    updateConstraints();
}

void View::boundsSizeChanged(Size oldSize) {
    setNeedsLayout();
    // The view lays out again even when it does not autoresize its subviews.
    if (!autoresizesSubviews_) return;
    const Size newSize = bounds().size;
    const std::vector<ViewPtr> subs = subviews_;
    for (const ViewPtr& sub : subs) {
        const unsigned mask = sub->autoresizingMask_;
        // Only subviews that use their mask, and have a mask other than none, are resized.
        if (!sub->translatesAutoresizing_ || mask == AutoresizingNone) continue;
        // Untransformed frame (centre and bounds), so transforms are kept.
        const Size size = sub->bounds().size;
        const Point c = sub->center();
        const Point anchor = sub->layer_->anchorPoint();
        // The untransformed top-left is the centre minus the anchor's share of the size.
        double x = c.x - anchor.x * size.width, y = c.y - anchor.y * size.height;
        double w = size.width, h = size.height;
        // Shares out the change of the superview's size among the flexible parts, in proportion
        // to their sizes (evenly when they are all empty).
        auto share = [](double delta, bool fa, bool fb, bool fc, double a, double b, double cc,
                        double& da, double& db, double& dc) {
            da = db = dc = 0;
            const int n = int(fa) + int(fb) + int(fc);
            if (n == 0) return;
            // For example, a width growing by 30 with a flexible left margin of 20 and flexible
            // width of 40 (total 60) gives the margin 10 and the width 20. With two flexible parts
            // both empty, each gets 15.
            const double total = (fa ? a : 0) + (fb ? b : 0) + (fc ? cc : 0);
            if (total > 0) {
                if (fa) da = delta * a / total;
                if (fb) db = delta * b / total;
                if (fc) dc = delta * cc / total;
            } else {
                if (fa) da = delta / n;
                if (fb) db = delta / n;
                if (fc) dc = delta / n;
            }
        };
        double dl, dw, dr;
        share(newSize.width - oldSize.width, mask & AutoresizingFlexibleLeftMargin,
              mask & AutoresizingFlexibleWidth, mask & AutoresizingFlexibleRightMargin, x, w,
              oldSize.width - x - w, dl, dw, dr);
        x += dl;
        w += dw;
        double dt, dh, db;
        share(newSize.height - oldSize.height, mask & AutoresizingFlexibleTopMargin,
              mask & AutoresizingFlexibleHeight, mask & AutoresizingFlexibleBottomMargin, y, h,
              oldSize.height - y - h, dt, dh, db);
        y += dt;
        h += dh;
        const Rect sb = sub->bounds();
        sub->setBounds(Rect{sb.origin, Size{w, h}});
        // The centre is rebuilt from the new top-left and size through the anchor point.
        sub->setCenter(Point{x + anchor.x * w, y + anchor.y * h});
    }
}

// ---- Coordinates ----

AffineTransform View::transformToRoot() const {
    // Built from this view upward; the root's own transform to its superlayer is left out, so the
    // result lands in the root's coordinates.
    AffineTransform m;
    for (const View* v = this;;) {
        ViewPtr s = v->superview();
        if (!s) break;
        m = m.concat(v->layer_->transformToSuperlayer());
        v = s.get();
    }
    return m;
}

namespace {

const View* rootOf(const View* v) {
    while (ViewPtr s = v->superview()) v = s.get();
    return v;
}

// From `from`'s coordinates to `to`'s (null: the root's of `from`).
AffineTransform mapBetween(const View& from, const View* to) {
    AffineTransform m = from.transformToRoot();
    if (!to) return m;
    const View* fromRoot = rootOf(&from);
    const View* toRoot = rootOf(to);
    // Without a shared root, each root's layer transform carries the point to the shared
    // superlayer and back into the other tree.
    if (fromRoot != toRoot) {
        // Through the screen: each root's layer places it there.
        m = m.concat(fromRoot->layer()->transformToSuperlayer())
                .concat(toRoot->layer()->transformToSuperlayer().inverted());
    }
    return m.concat(to->transformToRoot().inverted());
}

}  // namespace

Point View::convertPointTo(Point point, const View* view) const {
    return mapBetween(*this, view).apply(point);
}

Point View::convertPointFrom(Point point, const View* view) const {
    // Null means the root's coordinates, matching convertPointTo with null.
    if (!view) return transformToRoot().inverted().apply(point);
    return mapBetween(*view, this).apply(point);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    return mapBetween(*this, view).apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    if (!view) return transformToRoot().inverted().apply(rect);
    return mapBetween(*view, this).apply(rect);
}

// ---- Hit-testing ----

ViewPtr View::hitTest(Point point) {
    // A rejected view hides its whole subtree, so a subview outside this view's bounds is never
    // hit, even when it is not clipped.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point)) {
        return nullptr;
    }
    const std::vector<ViewPtr> subs = subviews_;
    // Frontmost subviews are tried first. A transform that cannot be inverted, such as a zero
    // scale, skips that subview; otherwise the point is mapped into the subview's coordinates.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const View& sub = **it;
        const AffineTransform toSub = sub.layer_->transformToSuperlayer();
        if (!toSub.isInvertible()) continue;
        if (ViewPtr hit = (*it)->hitTest(toSub.inverted().apply(point))) return hit;
    }
    // Inside the bounds with no subview hit, this view is the result.
    return self();
}

bool View::pointInside(Point point) const {
    return bounds().contains(point);
}

// ---- Gesture recognisers ----

void View::addGestureRecognizer(const GestureRecognizerPtr& recognizer) {
    requireMainThread();
    if (!recognizer) return;
    // A recognizer moves over from any other view it was on.
    if (ViewPtr old = recognizer->view(); old && old.get() != this) {
        old->removeGestureRecognizer(recognizer);
    }
    // Adding the same recognizer twice leaves it listed once.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) {
        return;
    }
    recognizers_.push_back(recognizer);
    recognizer->view_ = self();
}

void View::removeGestureRecognizer(const GestureRecognizerPtr& recognizer) {
    requireMainThread();
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    recognizer->view_.reset();
}

// ---- Snapshots ----

ImagePtr View::renderImage(double scale) const {
    return renderLayer(*layer_, scale, false);
}

ViewPtr View::snapshotViewAfterScreenUpdates(bool afterScreenUpdates) {
    // Only layout is brought up to date, from the window down when the view has one.
    if (afterScreenUpdates) {
        if (std::shared_ptr<Window> w = window()) {
            w->layoutIfNeeded();
        } else {
            layoutIfNeeded();
        }
    }
    const Rect b = bounds();
    // A still picture: a plain view the size of the bounds, at origin zero, with the rendered
    // image as its layer's contents.
    ViewPtr snapshot = View::make(Rect{{0, 0}, b.size});
    snapshot->layer()->setContents(renderImage());
    return snapshot;
}

}  // namespace kit
