// Controls: views that turn touches into events for their actions (target-action).
//
// A control tracks the first touch that begins on it (or on a subview that passes touches up):
// touch-down when it comes down; drag-inside / drag-outside as it moves, with drag-enter /
// drag-exit when it crosses the edge; touch-up-inside or touch-up-outside when it lifts; cancel
// when the touch is cancelled (a scroll view taking the drag over, the control leaving its
// window). "Inside" is judged in the control's coordinates at the moment of the event, with a
// tolerance margin around the bounds (kTouchTolerance), so a lift just beside the control still
// counts as inside. The control is highlighted while the touch is inside.
//
// A disabled control tracks nothing; its touches go up the responder chain.
//
// Actions are std::function values: capture the objects they call weakly, since the control
// keeps its actions for its whole life.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/gesture.h"
#include "kit/ui/view.h"

namespace kit {

// One event, or a set of events as a bitmask.
enum class ControlEvent : uint32_t {
    None = 0,
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,  // a touch-down with a tap count above 1 (also sent: TouchDown)
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    AllTouchEvents = 0x0FFFu,
    AllEvents = 0xFFFFFFFFu,
};

constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
    return ControlEvent(uint32_t(a) | uint32_t(b));
}
constexpr ControlEvent operator&(ControlEvent a, ControlEvent b) {
    return ControlEvent(uint32_t(a) & uint32_t(b));
}
constexpr bool hasEvent(ControlEvent set, ControlEvent event) {
    return (uint32_t(set) & uint32_t(event)) != 0;
}

// A control's state as a bitmask; Normal is the empty set.
enum class ControlState : uint32_t {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
};

constexpr ControlState operator|(ControlState a, ControlState b) {
    return ControlState(uint32_t(a) | uint32_t(b));
}
constexpr bool hasState(ControlState set, ControlState state) {
    return (uint32_t(set) & uint32_t(state)) != 0;
}

class Control;
using ControlPtr = std::shared_ptr<Control>;

class Control : public View {
  public:
    // Called with the control and the one event that happened.
    using Action = std::function<void(Control& sender, ControlEvent event)>;
    using ActionId = uint64_t;

    // Points around the bounds within which a touch still counts as inside.
    static constexpr double kTouchTolerance = 70;

    explicit Control(MakeKey key, const Rect& frame = {});
    ~Control() override;

    // ---- Target-action ----
    // Calls `action` for each of `events`; answers an id for removeAction.
    ActionId addTarget(ControlEvent events, Action action);
    // Stops calling the action for `events` (all of them by default); an action left with no
    // events is forgotten.
    void removeAction(ActionId id, ControlEvent events = ControlEvent::AllEvents);
    void removeAllActions();
    // The events that have at least one action.
    ControlEvent allControlEvents() const;
    // Calls the actions of each event in the set, event by event (lowest bit first), each event's
    // actions in the order they were added.
    void sendActionsForControlEvents(ControlEvent events);

    // ---- State ----
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    ControlState state() const;

    // Whether a touch is being tracked, and whether it is inside now.
    bool isTracking() const { return trackingTouch_.has_value(); }
    bool isTouchInside() const { return touchInside_; }

    // Whether a point (in the control's coordinates) counts as inside for tracking.
    bool isPointWithinTolerance(Point point) const;

    // ---- Touches ----
    // Single taps on the control are its own: tap recognisers of its ancestors that would take
    // them do not begin.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    // Called when any of enabled, selected or highlighted changes; the default redraws.
    virtual void stateDidChange();

  private:
    struct Target {
        ActionId id;
        ControlEvent events;
        Action action;
    };
    const Touch* trackedIn(const std::vector<Touch>& touches) const;
    void endTracking();

    std::vector<Target> targets_;
    ActionId nextActionId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    std::optional<int64_t> trackingTouch_;
    bool touchInside_ = false;
};

}  // namespace kit
