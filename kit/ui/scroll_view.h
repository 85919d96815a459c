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
// lifting it springs back within them. A finger that lifts while moving (a flick) leaves the
// content gliding on at the finger's speed, slowing by the deceleration rate on the clock until it
// stops; a glide that reaches an edge runs a little beyond it (with `bounces`) and springs back. A
// finger held still before lifting leaves the content where it is, and a touch on the view stops
// a glide at once. The offset may also be set, animated over kScrollAnimationDuration seconds on
// the clock, or changed inside a view animation block, which animates the bounds. The delegate's
// scrollViewDidScroll follows every change of the offset.
//
// Pull-to-refresh controls (refresh_control.h) attach to a scroll view as its refresh header and
// footer.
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
    // When the glide after a flick has come to rest (a spring back included).
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

class RefreshHeader;
class RefreshFooter;

class ScrollView : public View {
  public:
    static constexpr double kScrollAnimationDuration = 0.3;
    // The share of its speed a glide keeps per millisecond.
    static constexpr double kDecelerationRateNormal = 0.998;
    // Slower than this (points per second), a flick does not glide and a glide stops.
    static constexpr double kMinimumGlideSpeed = 15;

    static ScrollViewPtr make(const Rect& frame = {}) { return kit::make<ScrollView>(frame); }
    explicit ScrollView(MakeKey key, const Rect& frame = {});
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
    // Whether the content glides after a flick (or springs back after the glide).
    bool isDecelerating() const { return glide_ != nullptr || (animation_ && decelerating_); }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    // Whether an offset animation (set or spring back) is under way.
    bool isScrollAnimating() const { return animation_ != nullptr; }

    // The pull-to-refresh controls: each becomes a subview placed above the content (the header)
    // or below it (the footer); null removes it.
    const std::shared_ptr<RefreshHeader>& refreshHeader() const { return refreshHeader_; }
    void setRefreshHeader(const std::shared_ptr<RefreshHeader>& header);
    const std::shared_ptr<RefreshFooter>& refreshFooter() const { return refreshFooter_; }
    void setRefreshFooter(const std::shared_ptr<RefreshFooter>& footer);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

    // The recogniser that drags the content (made when the view first has a superview).
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();

    void didMoveToSuperview() override;
    void didMoveToWindow() override;
    void layoutSubviews() override;
    // A touch on the view stops a glide (see stopGlideForTouch) and goes on up the chain.
    void touchesBegan(const std::vector<Touch>& touches) override;

  protected:
    // Called after every change of the content offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // A touch came down: a glide (or its spring back) stops where it is, or springs back within
    // the range. True when it stopped one, so that the touch is no tap on the content.
    bool stopGlideForTouch();
    // Places the refresh controls; subclasses that lay out call it after their content.
    void layoutRefreshControls();

  private:
    struct OffsetAnimation;
    struct Glide;
    class PanDelegate;

    void applyOffset(Point offset);
    void stopOffsetAnimation();
    void animateOffset(Point target);
    // Starts a glide at `velocity` (content points per second); false when too slow.
    bool startGlide(Point velocity);
    void stopGlide();
    void glideStep();
    void endDeceleration();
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
    std::shared_ptr<Glide> glide_;
    double decelerationRate_ = kDecelerationRateNormal;
    bool decelerating_ = false;  // a glide or its spring back runs
    std::shared_ptr<RefreshHeader> refreshHeader_;
    std::shared_ptr<RefreshFooter> refreshFooter_;

    friend class PanDelegate;
};

}  // namespace kit
