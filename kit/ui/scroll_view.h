// Scroll views: a window onto content larger than the view. The content offset is the bounds'
// origin: the point of the content shown at the view's top left. Subviews are placed in content
// coordinates.
//
// The allowed offsets run from (-inset.left, -inset.top) to (content width + inset.right - bounds
// width, content height + inset.bottom - bounds height), or the minimum when the content is
// smaller. Insets may be negative, which hides part of the content's edge.
//
// Dragging (a pan gesture recogniser of the view, which takes touches over from the controls
// inside it once the finger has moved 10 points) moves the content with the finger. Beyond the
// allowed offsets the content follows at half the finger's pace while `bounces` is on, and on
// lifting it springs back within them. The offset may also be set, animated over
// kScrollAnimationDuration seconds on the clock, or changed inside a view animation block, which
// animates the bounds. The delegate's scrollViewDidScroll follows every change of the offset.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/ui/gesture.h"
#include "kit/ui/view.h"

namespace kit {

class ScrollView;
using ScrollViewPtr = std::shared_ptr<ScrollView>;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    // After each change of the content offset.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    // When an animated setContentOffset (or the spring back after a drag) has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
  public:
    static constexpr double kScrollAnimationDuration = 0.3;

    static ScrollViewPtr make(const Rect& frame = {}) {
        return std::make_shared<ScrollView>(frame);
    }
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // With animation: moves there over kScrollAnimationDuration seconds, telling the delegate of
    // each step; a drag or a later setContentOffset stops it where it is.
    void setContentOffset(Point offset, bool animated);

    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);

    // The range of offsets that a drag settles within.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    // Whether a drag moves the content on an axis whose content fits in the view.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }

    bool isDragging() const { return dragging_; }
    // Whether an offset animation (set or spring back) is under way.
    bool isScrollAnimating() const { return animation_ != nullptr; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

    // The recogniser that drags the content (made when the view first has a superview).
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();

    void didMoveToSuperview() override;
    void didMoveToWindow() override;

  protected:
    // Called after every change of the content offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

  private:
    struct OffsetAnimation;
    class PanDelegate;

    void applyOffset(Point offset);
    void stopOffsetAnimation();
    void animateOffset(Point target);
    void handlePan(PanGestureRecognizer& pan);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampedOffset(Point offset) const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool dragging_ = false;
    Point dragStartOffset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PanDelegate> panDelegate_;
    std::shared_ptr<OffsetAnimation> animation_;

    friend class PanDelegate;
};

}  // namespace kit
