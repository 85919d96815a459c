/*
 * Scrolls content by moving the bounds origin; every offset change goes through applyOffset, which
 * notifies the subclass hook, the refresh header and footer, and the delegate. A pan recognizer,
 * created lazily once the view has a superview or window, drags the offset with half-strength
 * rubber-banding past the edges. On release, a flick within range becomes a glide ticked at 60 Hz
 * with exponential decay, while an out-of-range offset springs back through an eased offset
 * animation. Each timer checks on every tick that its view is alive and that glide_ or animation_
 * still holds its state, and stops itself otherwise.
 */
#include "kit/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/animation.h"
#include "kit/ui/refresh_control.h"

namespace kit {

namespace {

// Beyond an edge a glide loses its speed this much faster (per second), and runs at most this far
// (as a share of the view's size) before it springs back.
constexpr double kBeyondEdgeDecay = 24;
// For example, a 400-point-tall view lets a glide run at most 100 points past its top or bottom
// edge.
constexpr double kMaxOvershootShare = 0.25;

}  // namespace

// State of one inertial glide; lastTick lets each tick measure its real elapsed time.
struct ScrollView::Glide {
    Point velocity;  // content points per second
    double lastTick = 0;
    std::shared_ptr<Timer> timer;
};

// An eased move of the offset from `from` to `to` over kScrollAnimationDuration, starting at time
// `start`.
struct ScrollView::OffsetAnimation {
    Point from;
    Point to;
    double start = 0;
    std::shared_ptr<Timer> timer;
};

// Lets the pan begin only when scrolling is enabled and some axis can scroll. It holds a raw back
// pointer that the destructor nulls, so a delegate that outlives the view answers no.
class ScrollView::PanDelegate : public GestureRecognizerDelegate {
  public:
    explicit PanDelegate(ScrollView* owner) : owner_(owner) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
        return owner_ && owner_->scrollEnabled_ &&
               (owner_->canScrollHorizontally() || owner_->canScrollVertically());
    }
    ScrollView* owner_;
};

ScrollView::ScrollView(MakeKey key, const Rect& frame) : View(key, frame) {
    setClipsToBounds(true);
}

ScrollView::~ScrollView() {
    if (panDelegate_) panDelegate_->owner_ = nullptr;
    // Timers are invalidated so no tick is left pending for this view.
    if (animation_ && animation_->timer) animation_->timer->invalidate();
    if (glide_ && glide_->timer) glide_->timer->invalidate();
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    if (!pan_) {
        // The handler captures a weak pointer, so the recognizer attached to this view does not
        // keep the view alive.
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        pan_ = kit::make<PanGestureRecognizer>([weak](PanGestureRecognizer& pan) {
            if (auto self = weak.lock()) self->handlePan(pan);
        });
        panDelegate_ = std::make_shared<PanDelegate>(this);
        pan_->setDelegate(panDelegate_);
        // The recognizer starts in step with scrollEnabled_; setScrollEnabled keeps it in step
        // afterwards.
        pan_->setEnabled(scrollEnabled_);
        addGestureRecognizer(pan_);
    }
    return pan_;
}

void ScrollView::didMoveToSuperview() {
    View::didMoveToSuperview();
    // Created here rather than in the constructor, where shared_from_this cannot work yet.
    panGestureRecognizer();
}

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    panGestureRecognizer();
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    // Header and footer placement depends on the content size, so they are placed again at once.
    layoutRefreshControls();
}

void ScrollView::setRefreshHeader(const std::shared_ptr<RefreshHeader>& header) {
    if (refreshHeader_ == header) return;
    if (refreshHeader_) refreshHeader_->detachFromScrollView(*this);
    refreshHeader_ = header;
    if (header) {
        header->removeFromSuperview();
        addSubview(header);
        header->attachToScrollView(*this);
    }
}

void ScrollView::setRefreshFooter(const std::shared_ptr<RefreshFooter>& footer) {
    if (refreshFooter_ == footer) return;
    if (refreshFooter_) refreshFooter_->detachFromScrollView(*this);
    refreshFooter_ = footer;
    if (footer) {
        footer->removeFromSuperview();
        addSubview(footer);
        footer->attachToScrollView(*this);
    }
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    layoutRefreshControls();
}

void ScrollView::layoutRefreshControls() {
    // Keeps this view alive while the controls' callbacks run, in case one of them drops the last
    // outside reference.
    auto keepAlive = shared_from_this();
    if (refreshHeader_) refreshHeader_->placeInScrollView(*this);
    if (refreshFooter_) refreshFooter_->placeInScrollView(*this);
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    // Only stored: the current offset is neither clamped to the new range nor moved.
    contentInset_ = insets;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const {
    // Insets extend the range before the content; for example, a top inset of 64 lets y reach -64.
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    Size size = bounds().size;
    // The last offset that still shows the content's end plus the far inset, never below the
    // minimum. For example, content 1000 tall with no bottom inset in a 568-tall view gives a
    // maximum y of 432; content shorter than the view gives max equal to min.
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

bool ScrollView::canScrollHorizontally() const {
    // alwaysBounce lets an axis scroll even when the content plus its insets fits inside the view.
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

Point ScrollView::clampedOffset(Point offset) const {
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::applyOffset(Point offset) {
    Rect b = bounds();
    // An unchanged origin sends no notifications.
    if (b.origin == offset) return;
    b.origin = offset;
    auto keepAlive = shared_from_this();
    setBounds(b);
    // The subclass hook, then the refresh controls, then the delegate see the new offset, in that
    // order.
    contentOffsetDidChange();
    if (refreshHeader_) refreshHeader_->scrollViewContentOffsetDidChange(*this);
    if (refreshFooter_) refreshFooter_->scrollViewContentOffsetDidChange(*this);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset) {
    stopGlide();
    stopOffsetAnimation();
    // Sets the offset without clamping, so callers may place it out of range.
    applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    stopGlide();
    stopOffsetAnimation();
    // When the offset is already the target, nothing animates and
    // scrollViewDidEndScrollingAnimation is not sent.
    if (!animated || offset == contentOffset()) {
        applyOffset(offset);
        return;
    }
    animateOffset(offset);
}

void ScrollView::stopOffsetAnimation() {
    // decelerating_ is cleared even when no animation runs, because the spring that follows a
    // glide also counts as deceleration.
    decelerating_ = false;
    if (!animation_) return;
    if (animation_->timer) animation_->timer->invalidate();
    animation_.reset();
}

void ScrollView::stopGlide() {
    if (!glide_) return;
    if (glide_->timer) glide_->timer->invalidate();
    glide_.reset();
    decelerating_ = false;
}

bool ScrollView::startGlide(Point velocity) {
    stopGlide();
    if (!canScrollHorizontally()) velocity.x = 0;
    if (!canScrollVertically()) velocity.y = 0;
    // Axes that cannot scroll are zeroed first, so only the usable part of the flick counts; below
    // kMinimumGlideSpeed no glide starts and false is returned.
    if (std::hypot(velocity.x, velocity.y) < kMinimumGlideSpeed) return false;
    auto glide = std::make_shared<Glide>();
    glide->velocity = velocity;
    glide->lastTick = Clock::current().now();
    glide_ = glide;
    decelerating_ = true;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    std::weak_ptr<Glide> weakGlide = glide;
    glide->timer = Timer::schedule(1.0 / 60, true, [weak, weakGlide](Timer& timer) {
        auto self = weak.lock();
        auto g = weakGlide.lock();
        if (!self || !g || self->glide_ != g) {
            timer.invalidate();
            return;
        }
        self->glideStep();
    });
    return true;
}

// One step of a glide: within the allowed offsets the speed decays by the deceleration rate;
// beyond an edge it decays much faster, and the glide then springs back.
void ScrollView::glideStep() {
    auto keepAlive = shared_from_this();
    // This reference is valid only while glide_ holds this Glide, which is why identity is checked
    // after applyOffset, since its callbacks may stop or replace the glide.
    Glide& g = *glide_;
    const double now = Clock::current().now();
    // Clamped at 0, so a clock that steps backwards never reverses the glide.
    const double dt = std::max(0.0, now - g.lastTick);
    g.lastTick = now;
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    // The rate is a per-millisecond factor, so the per-second decay is -ln(rate) × 1000; for
    // example, a rate of 0.998 gives about 2.
    const double inside = -std::log(decelerationRate_) * 1000;  // decay per second
    Point offset = contentOffset();
    bool beyond = false;
    auto step = [&](double& v, double& o, double lo, double hi, double extent) {
        const bool out = o < lo || o > hi;
        const double k = out ? kBeyondEdgeDecay : inside;
        const double decay = std::exp(-k * dt);
        // This is the exact integral of v·e^(−k·t) over dt, so the distance does not depend on
        // tick timing. For example, with k = 2, v = 600 and dt = 1/60, decay ≈ 0.967, the offset
        // moves about 9.8 points and v becomes about 580.
        o += v * (1 - decay) / k;
        v *= decay;
        if (o < lo || o > hi) {
            if (!bounces_) {
                // Without bouncing, the glide stops dead at the edge.
                o = std::clamp(o, lo, hi);
                v = 0;
                return;
            }
            beyond = true;
            const double limit = extent * kMaxOvershootShare;
            // Beyond kMaxOvershootShare of the extent, the glide is cut off at that limit.
            if (o < lo - limit || o > hi + limit) {
                o = std::clamp(o, lo - limit, hi + limit);
                v = 0;
            }
            // Moving back inside: the spring takes over.
            if ((o < lo && v > 0) || (o > hi && v < 0)) v = 0;
        }
    };
    step(g.velocity.x, offset.x, min.x, max.x, bounds().width());
    step(g.velocity.y, offset.y, min.y, max.y, bounds().height());
    applyOffset(offset);
    if (!glide_ || glide_.get() != &g) return;  // the scroll view was told otherwise meanwhile
    const bool slow = std::hypot(g.velocity.x, g.velocity.y) < kMinimumGlideSpeed;
    if (!slow) return;
    g.timer->invalidate();
    glide_.reset();
    // If the glide ends out of range, or passed an edge during this step, it springs back to the
    // nearest allowed offset and stays decelerating until that animation finishes.
    if (beyond || clampedOffset(contentOffset()) != contentOffset()) {
        animateOffset(clampedOffset(contentOffset()));
        decelerating_ = true;
        return;
    }
    endDeceleration();
}

void ScrollView::endDeceleration() {
    decelerating_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::stopGlideForTouch() {
    // Only a running glide, or the spring after one, is interrupted; the result tells whether the
    // touch stopped one.
    if (!isDecelerating()) return false;
    stopGlide();
    stopOffsetAnimation();
    Point settled = clampedOffset(contentOffset());
    // Content caught beyond an edge still springs back, but because decelerating_ has been
    // cleared, that spring ends with scrollViewDidEndScrollingAnimation.
    if (settled != contentOffset()) animateOffset(settled);
    return true;
}

void ScrollView::touchesBegan(const std::vector<Touch>& touches) {
    stopGlideForTouch();
    // The touch still travels up the responder chain.
    View::touchesBegan(touches);
}

void ScrollView::animateOffset(Point target) {
    // This also clears decelerating_, which is why glideStep sets it again after calling here.
    stopOffsetAnimation();
    auto animation = std::make_shared<OffsetAnimation>();
    animation->from = contentOffset();
    animation->to = target;
    animation->start = Clock::current().now();
    animation_ = animation;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    std::weak_ptr<OffsetAnimation> weakAnimation = animation;
    animation->timer = Timer::schedule(1.0 / 60, true, [weak, weakAnimation](Timer& timer) {
        auto self = weak.lock();
        auto a = weakAnimation.lock();
        if (!self || !a || self->animation_ != a) {
            timer.invalidate();
            return;
        }
        // t is the elapsed share of kScrollAnimationDuration.
        double t = (Clock::current().now() - a->start) / kScrollAnimationDuration;
        // A small tolerance lets floating-point error near the end still finish, and the final
        // step lands exactly on `to`.
        if (t >= 1 - 1e-9) {
            timer.invalidate();
            // Read before the reset: it marks the spring that ends a glide, which reports the end
            // of deceleration instead of the end of a scrolling animation.
            const bool afterGlide = self->decelerating_;
            self->animation_.reset();
            self->applyOffset(a->to);
            if (afterGlide) {
                self->endDeceleration();
            } else if (auto d = self->delegate()) {
                d->scrollViewDidEndScrollingAnimation(*self);
            }
            return;
        }
        // The max guards against a clock reading earlier than start.
        double f = TimingFunction::easeOut().evaluate(std::max(0.0, t));
        self->applyOffset(a->from + (a->to - a->from) * f);
    });
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keepAlive = shared_from_this();
    switch (pan.state()) {
        case GestureRecognizerState::Began: {
            stopGlide();
            stopOffsetAnimation();
            dragging_ = true;
            dragStartOffset_ = contentOffset();
            if (refreshHeader_) refreshHeader_->scrollViewWillBeginDragging(*this);
            if (refreshFooter_) refreshFooter_->scrollViewWillBeginDragging(*this);
            if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
            // Began falls through so the first finger position applies at once.
            [[fallthrough]];
        }
        case GestureRecognizerState::Changed: {
            // A Changed event with no drag started here is ignored.
            if (!dragging_) return;
            Point t = pan.translationInView(this);
            Point raw = dragStartOffset_;
            // Only scrollable axes follow the finger; the translation is subtracted because
            // dragging content down lowers the offset.
            if (canScrollHorizontally()) raw.x -= t.x;
            if (canScrollVertically()) raw.y -= t.y;
            Point min = minimumContentOffset(), max = maximumContentOffset();
            auto rubber = [this](double v, double lo, double hi) {
                // Past an edge, the offset moves half as far as the finger, so 40 points beyond
                // the top shows 20; without bouncing, it stops at the edge.
                if (v < lo) return bounces_ ? lo + (v - lo) / 2 : lo;
                if (v > hi) return bounces_ ? hi + (v - hi) / 2 : hi;
                return v;
            };
            applyOffset({rubber(raw.x, min.x, max.x), rubber(raw.y, min.y, max.y)});
            break;
        }
        case GestureRecognizerState::Ended:
        case GestureRecognizerState::Cancelled:
        case GestureRecognizerState::Failed: {
            if (!dragging_) return;
            dragging_ = false;
            // A pulled refresh header starts here, moving the allowed range before the settle.
            if (refreshHeader_) refreshHeader_->scrollViewDidEndDragging(*this);
            if (refreshFooter_) refreshFooter_->scrollViewDidEndDragging(*this);
            Point settled = clampedOffset(contentOffset());
            // Only Ended carries a flick, so cancelled or failed drags settle without gliding. The
            // velocity is negated because the offset moves opposite to the finger.
            const Point velocity = pan.state() == GestureRecognizerState::Ended
                                       ? pan.velocityInView(this) * -1.0
                                       : Point{0, 0};
            // A flick within the range glides on; beyond an edge the content springs back.
            const bool glides = settled == contentOffset() && startGlide(velocity);
            if (auto d = delegate()) d->scrollViewDidEndDragging(*this, glides);
            // With no glide, an out-of-range offset springs back; an in-range release that is too
            // slow to glide simply stops.
            if (!glides && settled != contentOffset()) animateOffset(settled);
            break;
        }
        case GestureRecognizerState::Possible:
            break;
    }
}

}  // namespace kit
