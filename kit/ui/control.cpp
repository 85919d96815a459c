/*
 * Implements a control's action list and its tracking of one touch at a time. The touch handlers
 * follow a single touch id from touchesBegan to touchesEnded or touchesCancelled, updating
 * touchInside_ and the highlight before sending events. sendActionsForControlEvents then calls the
 * matching actions event by event. The state setters act only on a real change and then call
 * stateDidChange. While the control is disabled, every touch handler passes its touches to View
 * instead of tracking them.
 */
#include "kit/ui/control.h"

#include <algorithm>

#include "kit/foundation/main_thread.h"

namespace kit {

Control::Control(MakeKey key, const Rect& frame) : View(key, frame) {}

Control::~Control() = default;

Control::ActionId Control::addTarget(ControlEvent events, Action action) {
    requireMainThread();
    // A null action or an empty event set registers nothing and answers 0. Ids start at 1, so 0
    // never names a target.
    if (!action || events == ControlEvent::None) return 0;
    ActionId id = nextActionId_++;
    targets_.push_back(Target{id, events, std::move(action)});
    return id;
}

void Control::removeAction(ActionId id, ControlEvent events) {
    requireMainThread();
    // Only the given bits are cleared from the target with that id. Targets left with no events
    // are then erased; passing None changes nothing.
    for (auto& target : targets_) {
        if (target.id == id)
            target.events = ControlEvent(uint32_t(target.events) & ~uint32_t(events));
    }
    std::erase_if(targets_, [](const Target& t) { return t.events == ControlEvent::None; });
}

void Control::removeAllActions() {
    requireMainThread();
    targets_.clear();
}

ControlEvent Control::allControlEvents() const {
    ControlEvent all = ControlEvent::None;
    for (const auto& target : targets_) all = all | target.events;
    return all;
}

void Control::sendActionsForControlEvents(ControlEvent events) {
    requireMainThread();
    // An action may drop the last outside reference to this control.
    auto keepAlive = shared_from_this();
    // Bits are walked lowest first, so TouchDown's actions run before TouchDownRepeat's when both
    // are sent together.
    for (int bit = 0; bit < 32; ++bit) {
        ControlEvent event = ControlEvent(1u << bit);
        if (!hasEvent(events, event)) continue;
        // Each event's actions are copied before any is called, so an action that adds or removes
        // targets does not disturb the walk over targets_.
        std::vector<Action> actions;
        for (const auto& target : targets_) {
            if (hasEvent(target.events, event)) actions.push_back(target.action);
        }
        for (const auto& action : actions) action(*this, event);
    }
}

void Control::setEnabled(bool enabled) {
    requireMainThread();
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling drops the tracked touch without sending TouchCancel. Later events of that touch go
    // to View, because each handler checks enabled_ first.
    if (!enabled) {
        trackingTouch_.reset();
        touchInside_ = false;
        highlighted_ = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected) {
    requireMainThread();
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    requireMainThread();
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

ControlState Control::state() const {
    ControlState s = ControlState::Normal;
    if (highlighted_) s = s | ControlState::Highlighted;
    if (!enabled_) s = s | ControlState::Disabled;
    if (selected_) s = s | ControlState::Selected;
    return s;
}

void Control::stateDidChange() {
    setNeedsDisplay();
}

bool Control::isPointWithinTolerance(Point point) const {
    // The negative inset grows the bounds by 70 on every side. With bounds of 100×40 at the
    // origin, x from −70 to 170 counts as inside.
    return bounds().inset(-kTouchTolerance, -kTouchTolerance).contains(point);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // The control's own recognisers always begin. An ancestor's one-tap, one-touch tap recogniser
    // begins only while the control is disabled.
    if (recognizer.view().get() == this) return true;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
    if (tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1) {
        return !enabled_;
    }
    return true;
}

const Touch* Control::trackedIn(const std::vector<Touch>& touches) const {
    if (!trackingTouch_) return nullptr;
    for (const auto& touch : touches) {
        if (touch.id == *trackingTouch_) return &touch;
    }
    return nullptr;
}

void Control::endTracking() {
    trackingTouch_.reset();
    touchInside_ = false;
}

void Control::touchesBegan(const std::vector<Touch>& touches) {
    if (!enabled_) {
        View::touchesBegan(touches);
        return;
    }
    // Of touches that begin together, only the first is tracked; new touches are ignored while one
    // is already tracked.
    if (trackingTouch_ || touches.empty()) return;  // one touch at a time
    auto keepAlive = shared_from_this();
    const Touch& touch = touches.front();
    trackingTouch_ = touch.id;
    touchInside_ = true;
    setHighlighted(true);
    ControlEvent events = ControlEvent::TouchDown;
    // With a tap count of 2, both bits are sent, and TouchDown's actions run first.
    if (touch.tapCount > 1) events = events | ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
    if (!enabled_) {
        View::touchesMoved(touches);
        return;
    }
    const Touch* touch = trackedIn(touches);
    if (!touch) return;
    auto keepAlive = shared_from_this();
    bool inside = isPointWithinTolerance(touch->locationInView(this));
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    ControlEvent events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Each move sends drag-inside or drag-outside. Enter or exit is added only on a crossing: a
    // move outward sends TouchDragOutside, then TouchDragExit.
    if (inside != wasInside) {
        events = events | (inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    }
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
    if (!enabled_) {
        View::touchesEnded(touches);
        return;
    }
    const Touch* touch = trackedIn(touches);
    if (!touch) return;
    auto keepAlive = shared_from_this();
    // Judged where the control is now: it may have moved while the finger was down.
    bool inside = isPointWithinTolerance(touch->locationInView(this));
    // Tracking and the highlight end before the actions run, so the actions see isTracking() false
    // and no Highlighted state.
    endTracking();
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside
                                       : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>& touches) {
    if (!enabled_) {
        View::touchesCancelled(touches);
        return;
    }
    if (!trackedIn(touches)) return;
    auto keepAlive = shared_from_this();
    endTracking();
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace kit
