/*
 * Implements the layer model. Main-thread setters store into p_ and record a change serial, and a
 * global flag collapses frame requests until takeNeedsDisplay clears it. Part changes are kept so
 * a caller can ask what changed since a serial it last saw. Sublayers are held by shared pointers
 * with a weak link back to the parent. Animations are copied on add, tracked with start and end
 * timers that report to delegates and completions, and applied by key path onto a presentation
 * copy of the model values.
 */
#include "kit/ui/layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/foundation/clock.h"
#include "kit/foundation/main_thread.h"
#include "kit/foundation/runloop.h"

namespace kit {

namespace {

bool gNeedsDisplay = false;
std::function<void()>& needsDisplayHandler() {
    static std::function<void()> handler;
    return handler;
}

// Writes the value into the field only when the variant holds exactly type T; for example, a
// double is not put into a Point field.
template <class T>
bool assign(const AnimValue& value, T& field) {
    const T* v = std::get_if<T>(&value);
    if (!v) return false;
    field = *v;
    return true;
}

}  // namespace

Layer::~Layer() {
    // Every running animation is told it did not finish; the posted report keeps its delegate
    // alive until then.
    for (RunningAnimation& running : animations_) stopRunning(running);
}

// ---- Frame requests ----

uint64_t Layer::nextChangeSerial() {
    // Serials start at 1 and only grow, so a serial of 0 is older than any change.
    static uint64_t last = 0;  // main thread only, like the layers
    return ++last;
}

void Layer::requestFrame() {
    // While the flag is set, further requests do not call the handler again until takeNeedsDisplay
    // resets it.
    if (gNeedsDisplay) return;
    gNeedsDisplay = true;
    if (needsDisplayHandler()) needsDisplayHandler()();
}

void Layer::changed() const {
    // Presentation copies receive animated values through the same setters, and those must neither
    // record changes nor request frames.
    if (presentation_) return;
    // A whole change sets both serials and drops the part list, because it covers every part.
    changeSerial_ = wholeChangeSerial_ = nextChangeSerial();
    partChanges_.clear();
    requestFrame();
}

void Layer::changedPart(const Rect& rect) const {
    if (presentation_) return;
    changeSerial_ = nextChangeSerial();
    partChanges_.push_back({changeSerial_, rect.standardized()});
    // A frame that saw none of the merged changes gets their union: more than changed, never less.
    constexpr size_t kKept = 16;
    if (partChanges_.size() > kKept) {
        // The oldest entry is folded into the next one, which keeps the later serial: with 17
        // entries, entries 0 and 1 merge and 16 remain.
        partChanges_[1].rect = partChanges_[1].rect.unionWith(partChanges_[0].rect);
        partChanges_.erase(partChanges_.begin());
    }
    requestFrame();
}

std::optional<Rect> Layer::changedPartSince(uint64_t serial) const {
    // No change since that serial gives an empty part.
    if (serial == changeSerial_) return Rect();
    // A serial from before the last whole change, or newer than this layer's last change, cannot
    // be answered with a part.
    if (serial < wholeChangeSerial_ || serial > changeSerial_) return std::nullopt;
    Rect part;
    // Unions the parts recorded after the serial; an insertion records an empty rect, so a change
    // that only touched sublayers yields an empty part.
    for (const PartChange& c : partChanges_)
        if (c.serial > serial) part = part.unionWith(c.rect);
    return part;
}

// Empty when no animated key path differs between the two copies; a single path the layer cannot
// bound makes the whole answer nullopt.
std::optional<Rect> Layer::animatedPartBetween(const Layer& before, const Layer& now) const {
    Rect part;
    for (const RunningAnimation& r : animations_) {
        std::optional<Rect> redrawn = now.partRedrawnBy(r.animation->keyPath(), before);
        if (!redrawn) return std::nullopt;
        part = part.unionWith(*redrawn);
    }
    return part;
}

std::optional<Rect> Layer::partRedrawnBy(const std::string& keyPath, const Layer& before) const {
    // The base layer can only tell that a value is unchanged, and any difference gives nullopt.
    // Paths with no value compare equal as two nullopts.
    if (valueForKeyPath(keyPath) == before.valueForKeyPath(keyPath)) return Rect();
    return std::nullopt;
}

void Layer::setNeedsDisplayHandler(std::function<void()> handler) {
    requireMainThread();
    needsDisplayHandler() = std::move(handler);
}

bool Layer::takeNeedsDisplay() {
    // Reads and clears the flag, so the next change calls the handler again.
    const bool was = gNeedsDisplay;
    gNeedsDisplay = false;
    return was;
}

void Layer::setNeedsDisplay() {
    requireMainThread();
    changed();
}

void Layer::setNeedsDisplayInRect(const Rect& rect) {
    requireMainThread();
    const Rect part = rect.standardized();
    // A rect that is empty after standardizing is dropped and requests no frame.
    if (part.isEmpty()) return;
    changedPart(part);
}

// ---- Geometry ----

void Layer::setBounds(const Rect& bounds) {
    requireMainThread();
    p_.bounds = bounds;
    changed();
}

void Layer::setPosition(Point position) {
    requireMainThread();
    p_.position = position;
    changed();
}

void Layer::setAnchorPoint(Point anchor) {
    requireMainThread();
    p_.anchorPoint = anchor;
    changed();
}

void Layer::setTransform(const LayerTransform& transform) {
    requireMainThread();
    p_.transform = transform;
    changed();
}

AffineTransform Layer::transformToSuperlayer() const {
    const Rect& b = p_.bounds;
    // This is the anchor point in the layer's own coordinates: bounds (0, 0, 100, 50) with anchor
    // (0.5, 0.5) give (50, 25), which the transform turns about and which then lands on position.
    const double ax = b.origin.x + p_.anchorPoint.x * b.size.width;
    const double ay = b.origin.y + p_.anchorPoint.y * b.size.height;
    return AffineTransform::translation(-ax, -ay)
        .concat(p_.transform.affine())
        .concat(AffineTransform::translation(p_.position.x, p_.position.y));
}

Rect Layer::frame() const {
    const AffineTransform m = transformToSuperlayer();
    // Only matrices with no rotation or shear take this path; any other gets the transformed box
    // of the bounds.
    if (m.b == 0 && m.c == 0) {
        // Keeps the sign of the size and avoids rounding of the box computation.
        const Rect& b = p_.bounds;
        return Rect{m.a * b.origin.x + m.tx, m.d * b.origin.y + m.ty, m.a * b.size.width,
                    m.d * b.size.height}
            .standardized();
    }
    return m.apply(p_.bounds);
}

void Layer::setFrame(const Rect& frame) {
    requireMainThread();
    const Rect f = frame.standardized();
    // Sets only position and bounds size, ignoring the transform and keeping the bounds origin:
    // frame (10, 10, 100, 50) with anchor (0.5, 0.5) gives position (60, 35).
    p_.position = Point{f.origin.x + p_.anchorPoint.x * f.size.width,
                        f.origin.y + p_.anchorPoint.y * f.size.height};
    p_.bounds.size = f.size;
    changed();
}

// ---- Appearance ----

void Layer::setOpacity(double opacity) {
    requireMainThread();
    p_.opacity = opacity;
    changed();
}
void Layer::setHidden(bool hidden) {
    requireMainThread();
    p_.hidden = hidden;
    changed();
}
void Layer::setBackgroundColor(const Color& color) {
    requireMainThread();
    p_.backgroundColor = color;
    changed();
}
void Layer::setCornerRadius(double radius) {
    requireMainThread();
    p_.cornerRadius = radius;
    changed();
}
void Layer::setMasksToBounds(bool on) {
    requireMainThread();
    p_.masksToBounds = on;
    changed();
}
void Layer::setShouldRasterize(bool on) {
    requireMainThread();
    // Unlike the other setters, this records no change and requests no frame.
    p_.shouldRasterize = on;
}
void Layer::setBorderWidth(double width) {
    requireMainThread();
    p_.borderWidth = width;
    changed();
}
void Layer::setBorderColor(const Color& color) {
    requireMainThread();
    p_.borderColor = color;
    changed();
}
void Layer::setShadowColor(const Color& color) {
    requireMainThread();
    p_.shadowColor = color;
    changed();
}
void Layer::setShadowOpacity(double opacity) {
    requireMainThread();
    p_.shadowOpacity = opacity;
    changed();
}
void Layer::setShadowOffset(Size offset) {
    requireMainThread();
    p_.shadowOffset = offset;
    changed();
}
void Layer::setShadowRadius(double radius) {
    requireMainThread();
    p_.shadowRadius = radius;
    changed();
}
void Layer::setContents(ImagePtr image) {
    requireMainThread();
    p_.contents = std::move(image);
    changed();
}
void Layer::setMask(LayerPtr mask) {
    requireMainThread();
    // A layer cannot be its own mask; such a call is ignored.
    if (mask.get() == this) return;
    p_.mask = std::move(mask);
    changed();
}
void Layer::setDrawHandler(DrawHandler handler) {
    requireMainThread();
    p_.drawHandler = std::move(handler);
    changed();
}

void Layer::setOpaqueAreaHandler(OpaqueAreaHandler handler) {
    requireMainThread();
    // Stored without recording a change or requesting a frame.
    p_.opaqueAreaHandler = std::move(handler);
}

void Layer::drawContent(cairo_t*) const {}

// The base layer reports no opaque content area and, below, no ink bound.
std::optional<Layer::RoundedArea> Layer::opaqueContentArea(double) const {
    return std::nullopt;
}

std::optional<Rect> Layer::contentInkBound() const {
    return std::nullopt;
}

// ---- The tree ----

bool Layer::isDescendantOf(const Layer& other) const {
    // Walks up from this layer itself, so a layer counts as its own descendant.
    for (const Layer* l = this; l;) {
        if (l == &other) return true;
        LayerPtr parent = l->superlayer_.lock();
        l = parent.get();  // the tree keeps the parent alive
    }
    return false;
}

void Layer::insertAt(const LayerPtr& layer, size_t index) {
    requireMainThread();
    // Adding a layer to itself, or under one of its own sublayers, is refused.
    if (!layer || isDescendantOf(*layer)) return;  // no cycles
    // keep holds the layer in case the argument refers to the old parent's own entry, which
    // removal destroys.
    LayerPtr keep = layer;
    layer->removeFromSuperlayer();
    // Clamped after removal, because leaving this same parent shortens the list.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = weak_from_this();
    // A change, but none of what this layer draws itself: the sublayer that came and the ones
    // that moved among their siblings show where the frame changed.
    changedPart(Rect());
}

void Layer::addSublayer(const LayerPtr& layer) {
    requireMainThread();
    // The index is clamped after the layer has left its old place, so it lands on top.
    insertAt(layer, std::numeric_limits<size_t>::max());
}

void Layer::insertSublayer(const LayerPtr& layer, size_t index) {
    requireMainThread();
    insertAt(layer, index);
}

void Layer::insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling) {
    requireMainThread();
    if (!layer || layer == sibling) return;
    LayerPtr keep = layer;
    layer->removeFromSuperlayer();
    // Searched after removal, so the index reflects the list without the layer; a missing sibling
    // gives the end, which places the layer on top.
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    insertAt(layer, static_cast<size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling) {
    requireMainThread();
    if (!layer || layer == sibling) return;
    LayerPtr keep = layer;
    layer->removeFromSuperlayer();
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    // A missing sibling places the layer on top, as addSublayer does.
    insertAt(layer, it == sublayers_.end() ? sublayers_.size()
                                           : static_cast<size_t>(it - sublayers_.begin()) + 1);
}

// Erases the entry only, without touching the child's superlayer link or recording a change.
void Layer::removeSublayer(const Layer* layer) {
    requireMainThread();
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [layer](const LayerPtr& l) { return l.get() == layer; });
    if (it != sublayers_.end()) sublayers_.erase(it);
}

void Layer::removeFromSuperlayer() {
    requireMainThread();
    LayerPtr parent = superlayer_.lock();
    if (!parent) return;
    LayerPtr keep = shared_from_this();  // the parent may hold the last reference
    superlayer_.reset();
    parent->removeSublayer(this);
    // The change is recorded on the removed layer, not on the parent.
    changed();
}

// ---- Animations ----

void Layer::reportStart(const std::shared_ptr<Animation>& animation) {
    // A start is never reported twice or after a stop.
    if (animation->startReported_ || animation->stopReported_) return;
    animation->startReported_ = true;
    if (animation->delegate()) animation->delegate()->animationDidStart(*animation);
}

void Layer::reportStop(const std::shared_ptr<Animation>& animation, bool finished) {
    // A stop is reported only once; later ends or removals are ignored.
    if (animation->stopReported_) return;
    animation->stopReported_ = true;
    // Local copies: the call-backs may drop the last outside reference to either.
    std::shared_ptr<AnimationDelegate> delegate = animation->delegate();
    Animation::Completion completion = animation->completion();
    if (delegate) delegate->animationDidStop(*animation, finished);
    if (completion) completion(finished);
}

void Layer::stopRunning(RunningAnimation& running) {
    // Both timers are cancelled so that neither fires for a stopped animation.
    if (running.startTimer) running.startTimer->invalidate();
    if (running.endTimer) running.endTimer->invalidate();
    running.startTimer = running.endTimer = nullptr;
    if (running.animation->stopReported_) return;
    std::shared_ptr<Animation> animation = running.animation;
    // The unfinished report is posted to the main queue instead of being called here, so delegates
    // do not run inside the removing call or the destructor; the captured pointer keeps the
    // animation alive until then.
    dispatch::main().async([animation] { reportStop(animation, false); });
}

void Layer::addAnimation(const Animation& animation, const std::string& key) {
    requireMainThread();
    // Animations added to presentation copies are ignored.
    if (presentation_) return;
    // The layer runs its own copy, so later edits to the caller's animation have no effect on it.
    std::shared_ptr<Animation> copy = animation.copy();
    copy->attach(Clock::current().now());

    // An empty key never replaces anything, so keyless animations accumulate.
    if (!key.empty()) {
        auto it = std::find_if(animations_.begin(), animations_.end(),
                               [&](const RunningAnimation& r) { return r.key == key; });
        if (it != animations_.end()) {
            // The replaced animation gets a stop report marked unfinished.
            stopRunning(*it);
            animations_.erase(it);
        }
    }

    RunningAnimation running{key, copy};
    running.startTimer =
        Timer::scheduleAt(copy->startTime(), [copy](Timer&) { reportStart(copy); });
    const double end = copy->endTime();
    // An endless animation gets no end timer and runs until it is removed.
    if (std::isfinite(end)) {
        // The end timer holds the layer weakly, so a pending timer does not keep the layer alive.
        std::weak_ptr<Layer> weak = weak_from_this();
        running.endTimer = Timer::scheduleAt(end, [weak, copy](Timer&) {
            if (LayerPtr layer = weak.lock()) layer->animationEnded(copy);
        });
    }
    animations_.push_back(std::move(running));
    changed();
}

void Layer::animationEnded(const std::shared_ptr<Animation>& animation) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const RunningAnimation& r) { return r.animation == animation; });
    if (it == animations_.end()) return;
    it->endTimer = nullptr;
    // If the end arrives before the start timer has fired, the start is reported first, so
    // delegates still see start before stop.
    if (it->startTimer) {
        it->startTimer->invalidate();
        it->startTimer = nullptr;
        reportStart(animation);
    }
    // An animation not removed on completion stays in the list with both of its timers gone.
    if (animation->isRemovedOnCompletion()) animations_.erase(it);
    changed();
    // Reported last, after the list and the change are updated, so a completion that adds or
    // removes animations sees the current state.
    reportStop(animation, true);
}

std::shared_ptr<const Animation> Layer::animationForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (const RunningAnimation& r : animations_)
        if (r.key == key) return r.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const RunningAnimation& r : animations_)
        if (!r.key.empty()) keys.push_back(r.key);
    return keys;
}

void Layer::removeAnimation(const std::string& key) {
    requireMainThread();
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const RunningAnimation& r) { return r.key == key; });
    // An empty key never matches a removal.
    if (key.empty() || it == animations_.end()) return;
    stopRunning(*it);
    animations_.erase(it);
    changed();
}

void Layer::removeAllAnimations() {
    requireMainThread();
    // With nothing to stop, no change is recorded.
    if (animations_.empty()) return;
    for (RunningAnimation& r : animations_) stopRunning(r);
    animations_.clear();
    changed();
}

bool Layer::isAnimatingAt(double time) const {
    for (const RunningAnimation& r : animations_)
        if (r.animation->isRunningAt(time)) return true;
    return false;
}

// Checks the mask and then every sublayer, depth first, stopping at the first running animation.
bool Layer::anythingAnimating(const Layer& root, double time) {
    for (const RunningAnimation& r : root.animations_)
        if (r.animation->isRunningAt(time)) return true;
    if (root.p_.mask && anythingAnimating(*root.p_.mask, time)) return true;
    for (const LayerPtr& sub : root.sublayers_)
        if (anythingAnimating(*sub, time)) return true;
    return false;
}

bool Layer::anythingAnimating(const Layer& root) {
    return anythingAnimating(root, Clock::current().now());
}

// ---- Values by key path ----

std::optional<AnimValue> Layer::valueForKeyPath(const std::string& k) const {
    const LayerTransform& t = p_.transform;
    if (k == "position") return p_.position;
    if (k == "position.x") return p_.position.x;
    if (k == "position.y") return p_.position.y;
    if (k == "bounds") return p_.bounds;
    if (k == "bounds.size") return p_.bounds.size;
    if (k == "anchorPoint") return p_.anchorPoint;
    if (k == "opacity") return p_.opacity;
    if (k == "transform") return t;
    // Several paths name the same field: transform.rotation and transform.rotation.z both read
    // rotation, and transform.scale reads scaleX.
    if (k == "transform.rotation" || k == "transform.rotation.z") return t.rotation;
    if (k == "transform.scale" || k == "transform.scale.x") return t.scaleX;
    if (k == "transform.scale.y") return t.scaleY;
    if (k == "transform.translation.x") return t.translationX;
    if (k == "transform.translation.y") return t.translationY;
    if (k == "backgroundColor") return p_.backgroundColor;
    if (k == "cornerRadius") return p_.cornerRadius;
    if (k == "borderWidth") return p_.borderWidth;
    if (k == "borderColor") return p_.borderColor;
    if (k == "shadowColor") return p_.shadowColor;
    if (k == "shadowOpacity") return p_.shadowOpacity;
    if (k == "shadowOffset") return p_.shadowOffset;
    if (k == "shadowRadius") return p_.shadowRadius;
    return std::nullopt;
}

bool Layer::setValueForKeyPath(const std::string& k, const AnimValue& v) {
    requireMainThread();
    LayerTransform& t = p_.transform;
    // Records a whole change only when the value's type matches the field; a mismatch returns
    // false and leaves the field as it was.
    auto set = [&](auto& field) {
        if (!assign(v, field)) return false;
        changed();
        return true;
    };
    if (k == "position") return set(p_.position);
    if (k == "position.x") return set(p_.position.x);
    if (k == "position.y") return set(p_.position.y);
    if (k == "bounds") return set(p_.bounds);
    if (k == "bounds.size") return set(p_.bounds.size);
    if (k == "anchorPoint") return set(p_.anchorPoint);
    if (k == "opacity") return set(p_.opacity);
    if (k == "transform") return set(t);
    if (k == "transform.rotation" || k == "transform.rotation.z") return set(t.rotation);
    if (k == "transform.scale") {
        if (!set(t.scaleX)) return false;
        // For uniform scale, x is copied into y after set has recorded the change, so both axes
        // move together.
        t.scaleY = t.scaleX;
        return true;
    }
    if (k == "transform.scale.x") return set(t.scaleX);
    if (k == "transform.scale.y") return set(t.scaleY);
    if (k == "transform.translation.x") return set(t.translationX);
    if (k == "transform.translation.y") return set(t.translationY);
    if (k == "backgroundColor") return set(p_.backgroundColor);
    if (k == "cornerRadius") return set(p_.cornerRadius);
    if (k == "borderWidth") return set(p_.borderWidth);
    if (k == "borderColor") return set(p_.borderColor);
    if (k == "shadowColor") return set(p_.shadowColor);
    if (k == "shadowOpacity") return set(p_.shadowOpacity);
    if (k == "shadowOffset") return set(p_.shadowOffset);
    if (k == "shadowRadius") return set(p_.shadowRadius);
    return false;
}

// ---- Presentation ----

LayerPtr Layer::makePresentationCopy() const {
    // Copies the base properties only; subclasses add their own, as GradientLayer does.
    auto copy = kit::make<Layer>();
    copyPropertiesTo(*copy);
    return copy;
}

std::shared_ptr<const Layer> Layer::presentationLayer(double time) const {
    requireMainThread();
    if (animations_.empty()) {
        // Without animations, the model layer itself is returned when a shared pointer owns it;
        // otherwise a copy is made.
        if (std::shared_ptr<const Layer> self = weak_from_this().lock()) return self;
    }
    LayerPtr copy = makePresentationCopy();
    for (const RunningAnimation& r : animations_) {
        const std::string& path = r.animation->keyPath();
        // Each animation starts from the copy's current value, so animations on the same path
        // stack in list order; a path with no value is skipped.
        std::optional<AnimValue> beneath = copy->valueForKeyPath(path);
        if (!beneath) continue;
        // When valueAt gives nullopt, the copy keeps its value for that path.
        if (std::optional<AnimValue> value = r.animation->valueAt(time, *beneath))
            copy->setValueForKeyPath(path, *value);
    }
    return copy;
}

std::shared_ptr<const Layer> Layer::presentationLayer() const {
    requireMainThread();
    return presentationLayer(Clock::current().now());
}

}  // namespace kit
