#include "kit/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/animation.h"

namespace kit {

struct ScrollView::OffsetAnimation {
    Point from;
    Point to;
    double start = 0;
    std::shared_ptr<Timer> timer;
};

class ScrollView::PanDelegate : public GestureRecognizerDelegate {
  public:
    explicit PanDelegate(ScrollView* owner) : owner_(owner) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
        return owner_ && owner_->scrollEnabled_ &&
               (owner_->canScrollHorizontally() || owner_->canScrollVertically());
    }
    ScrollView* owner_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
}

ScrollView::~ScrollView() {
    if (panDelegate_) panDelegate_->owner_ = nullptr;
    if (animation_ && animation_->timer) animation_->timer->invalidate();
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    if (!pan_) {
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        pan_ = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& pan) {
            if (auto self = weak.lock()) self->handlePan(pan);
        });
        panDelegate_ = std::make_shared<PanDelegate>(this);
        pan_->setDelegate(panDelegate_);
        pan_->setEnabled(scrollEnabled_);
        addGestureRecognizer(pan_);
    }
    return pan_;
}

void ScrollView::didMoveToSuperview() {
    View::didMoveToSuperview();
    panGestureRecognizer();
}

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    panGestureRecognizer();
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    Size size = bounds().size;
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

bool ScrollView::canScrollHorizontally() const {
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
    if (b.origin == offset) return;
    b.origin = offset;
    auto keepAlive = shared_from_this();
    setBounds(b);
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset) {
    stopOffsetAnimation();
    applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    stopOffsetAnimation();
    if (!animated || offset == contentOffset()) {
        applyOffset(offset);
        return;
    }
    animateOffset(offset);
}

void ScrollView::stopOffsetAnimation() {
    if (!animation_) return;
    if (animation_->timer) animation_->timer->invalidate();
    animation_.reset();
}

void ScrollView::animateOffset(Point target) {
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
        double t = (Clock::current().now() - a->start) / kScrollAnimationDuration;
        if (t >= 1 - 1e-9) {
            timer.invalidate();
            self->animation_.reset();
            self->applyOffset(a->to);
            if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
            return;
        }
        double f = TimingFunction::easeOut().evaluate(std::max(0.0, t));
        self->applyOffset(a->from + (a->to - a->from) * f);
    });
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keepAlive = shared_from_this();
    switch (pan.state()) {
        case GestureRecognizerState::Began: {
            stopOffsetAnimation();
            dragging_ = true;
            dragStartOffset_ = contentOffset();
            if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        }
        case GestureRecognizerState::Changed: {
            if (!dragging_) return;
            Point t = pan.translationInView(this);
            Point raw = dragStartOffset_;
            if (canScrollHorizontally()) raw.x -= t.x;
            if (canScrollVertically()) raw.y -= t.y;
            Point min = minimumContentOffset(), max = maximumContentOffset();
            auto rubber = [this](double v, double lo, double hi) {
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
            if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
            Point settled = clampedOffset(contentOffset());
            if (settled != contentOffset()) animateOffset(settled);
            break;
        }
        case GestureRecognizerState::Possible:
            break;
    }
}

}  // namespace kit
