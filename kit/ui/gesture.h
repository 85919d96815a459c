// Gesture recognisers: objects attached to a view that watch the touches on it and its subviews
// before the views get them, and report a gesture to their actions.
//
// States: a recogniser starts Possible. A discrete one (tap) moves to Ended (recognised) or
// Failed; a continuous one (long press, pan) moves to Began, then Changed, then Ended or
// Cancelled. Actions are called on Began, Changed, Ended and Cancelled. When the touches of the
// gesture are all over, the recogniser is reset to Possible.
//
// Exclusion: while one recogniser has recognised its gesture, the other recognisers watching
// touches fail instead of recognising (unless a delegate lets both recognise at once), and a
// recogniser that must wait for another to fail (requireGestureRecognizerToFail) recognises
// only once that one has failed, and fails when that one recognises.
//
// A recogniser that recognises with cancelsTouchesInView (the default) cancels the touches of
// its gesture in the view: the view gets touchesCancelled and no further events of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kit/foundation/make.h"
#include "kit/graphics/geometry.h"
#include "kit/ui/touch.h"

namespace kit {

class Timer;

class View;
class GestureRecognizer;
using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    // Asked before leaving Possible for Began or Ended; false fails the recogniser.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // Asked for each new touch; false keeps the touch from the recogniser.
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // Whether both may recognise at once.
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& /*other*/) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(MakeKey key, Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action);

    GestureRecognizerState state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }

    bool isEnabled() const { return enabled_; }
    // Disabling a recogniser in the middle of a gesture cancels (or fails) it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { delegate_ = d; }

    // This recogniser recognises only after `other` has failed.
    void requireGestureRecognizerToFail(const GestureRecognizerPtr& other);

    // The centre of the tracked touches (the last ones, after they ended) in `view`'s
    // coordinates (null: the window's).
    Point locationInView(const View* view) const;
    Point locationInView(const std::shared_ptr<View>& v) const { return locationInView(v.get()); }
    size_t numberOfTouches() const { return touches_.size(); }
    Point locationOfTouch(size_t index, const View* view) const;

    // ---- For subclasses (called by the application with this recogniser's touches) ----
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    // Back to Possible, forgetting the gesture; subclasses add their own state.
    virtual void reset();

    // Whether it is Began or Changed, or has just recognised (Ended).
    bool isRecognizing() const;

  protected:
    void setState(GestureRecognizerState state);
    // The touches under way that the recogniser watches (updated before each touches call).
    const std::vector<Touch>& touches() const { return touches_; }

  private:
    friend class View;
    friend class Application;

    void trackBegan(const Touch& touch);
    void trackUpdate(const Touch& touch);
    void trackEnd(const Touch& touch);
    // Resets a recogniser whose gesture is over and that watches no touches any more.
    void settle();
    void fire();
    void applyState(GestureRecognizerState state);
    bool simultaneousWith(GestureRecognizer& other);
    bool sharesTouchWith(const GestureRecognizer& other) const;
    bool waitsFor(const GestureRecognizer& other) const;
    void resolvePending();
    // Forgets every gesture under way (the application's reset).
    static void forgetAll();

    std::vector<Action> actions_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::vector<Touch> touches_;
    std::vector<Touch> lastTouches_;
    std::optional<GestureRecognizerState> pendingState_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

// Taps: recognised when the required number of fingers come down and lift the required number of
// times, close together in time (0.35 s between taps) and without moving more than 10 points.
class TapGestureRecognizer : public GestureRecognizer {
  public:
    explicit TapGestureRecognizer(MakeKey key,
                                  std::function<void(TapGestureRecognizer&)> action = {});

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n; }

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

  private:
    void cancelTimer();
    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;
    size_t maxTouches_ = 0;
    std::map<int64_t, Point> starts_;  // window coordinates
    std::shared_ptr<Timer> timer_;
};

// Holding still: Began after the fingers have been down for the minimum duration (0.5 s) without
// moving more than the allowable movement (10 points); then Changed as they move, Ended when they
// lift.
class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    explicit LongPressGestureRecognizer(
        MakeKey key, std::function<void(LongPressGestureRecognizer&)> action = {});

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n; }

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

  private:
    void cancelTimer();
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int touchesRequired_ = 1;
    std::map<int64_t, Point> starts_;  // window coordinates
    std::shared_ptr<Timer> timer_;
};

// Dragging: Began once the fingers have moved 10 points, Changed as they move, Ended when the last
// one lifts. The translation is the movement of the touches' centre since the start (or since it
// was last set).
class PanGestureRecognizer : public GestureRecognizer {
  public:
    explicit PanGestureRecognizer(MakeKey key,
                                  std::function<void(PanGestureRecognizer&)> action = {});

    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n; }

    // In the coordinates of `view` (the window's for null); translations ignore the view's
    // position, only its rotation and scale count.
    Point translationInView(const View* view) const;
    Point translationInView(const std::shared_ptr<View>& v) const {
        return translationInView(v.get());
    }
    void setTranslation(Point translation, const View* view);
    void setTranslation(Point translation, const std::shared_ptr<View>& v) {
        setTranslation(translation, v.get());
    }
    // Points per second, from the last movements (those within kVelocityWindow blended); zero
    // once the fingers lift after resting longer than that.
    Point velocityInView(const View* view) const;
    static constexpr double kVelocityWindow = 0.05;

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

  private:
    Point centroid() const;
    int minTouches_ = 1;
    int maxTouches_ = 1 << 30;
    Point start_;  // window coordinates: centroid at which the translation is `base_`
    Point base_;   // translation at start_ (window coordinates)
    Point last_;
    double lastTime_ = 0;
    Point velocity_;
    size_t count_ = 0;  // touches in the centroid, to shift start_ when fingers come and go
};

}  // namespace kit
