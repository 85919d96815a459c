/*
 * Drives the recognisers that watch touches on views, from each first touch until the gesture is
 * over. A shared registry of weak pointers holds every recogniser in play; trackBegan adds one,
 * reset removes it, and settle resets one once its state is final and its touches are gone.
 * Subclasses report through setState, which can hold a recognition as pendingState_ until the
 * recognisers it waits for have failed. applyState records the state, fails the rivals of a
 * recognition, calls the actions and wakes the recognisers that were waiting on a failure. Tap,
 * long-press and pan recognisers build on this, each with its own timers or running totals.
 */
#include "kit/ui/gesture.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/application.h"
#include "kit/ui/view.h"

namespace kit {

namespace {

using State = GestureRecognizerState;

// The recognisers watching a gesture: from their first touch until they are reset.
std::vector<std::weak_ptr<GestureRecognizer>>& inPlaySlots() {
    static std::vector<std::weak_ptr<GestureRecognizer>> slots;
    return slots;
}

// Drops expired entries and answers strong pointers, so callers loop over a copy that stays valid
// while state changes reset recognisers and erase them from the registry.
std::vector<GestureRecognizerPtr> inPlay() {
    std::vector<GestureRecognizerPtr> out;
    auto& slots = inPlaySlots();
    slots.erase(std::remove_if(slots.begin(), slots.end(), [](auto& w) { return w.expired(); }),
                slots.end());
    for (auto& w : slots) {
        if (auto r = w.lock()) out.push_back(r);
    }
    return out;
}

bool isInPlay(const GestureRecognizer* r) {
    for (auto& w : inPlaySlots()) {
        if (auto p = w.lock(); p.get() == r) return true;
    }
    return false;
}

bool isFinal(State s) {
    return s == State::Ended || s == State::Cancelled || s == State::Failed;
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

GestureRecognizer::GestureRecognizer(MakeKey, Action action) {
    addAction(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// Disabling ends the gesture at once: Began or Changed becomes Cancelled, which still calls the
// actions, and a Possible recogniser in play fails. The cleared touches then let settle reset it.
void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    if (state_ == State::Began || state_ == State::Changed) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible && isInPlay(this)) {
        setState(State::Failed);
    }
    touches_.clear();
    settle();
}

void GestureRecognizer::requireGestureRecognizerToFail(const GestureRecognizerPtr& other) {
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

bool GestureRecognizer::waitsFor(const GestureRecognizer& other) const {
    for (const auto& w : requiredToFail_) {
        if (auto r = w.lock(); r.get() == &other) return true;
    }
    return false;
}

Point GestureRecognizer::locationInView(const View* view) const {
    // After the last touch has ended, the position comes from lastTouches_, which trackEnd kept.
    // Example: touches at (0, 0) and (10, 20) give the centre (5, 10), converted from window
    // coordinates when a view is given.
    const std::vector<Touch>& list = touches_.empty() ? lastTouches_ : touches_;
    if (list.empty()) return {};
    Point sum;
    for (const Touch& t : list) sum = sum + t.locationInWindow;
    const Point c = sum * (1.0 / double(list.size()));
    return view ? view->convertPointFrom(c, nullptr) : c;
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    const std::vector<Touch>& list = touches_.empty() ? lastTouches_ : touches_;
    // An index past the touches answers the zero point rather than failing.
    if (index >= list.size()) return {};
    return list[index].locationInView(view);
}

void GestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void GestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void GestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void GestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}

// touches_ and lastTouches_ are kept, so locations stay readable after the reset; expired entries
// are pruned along with this one.
void GestureRecognizer::reset() {
    state_ = State::Possible;
    pendingState_.reset();
    auto& slots = inPlaySlots();
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [this](auto& w) {
                                   auto p = w.lock();
                                   return !p || p.get() == this;
                               }),
                slots.end());
}

bool GestureRecognizer::isRecognizing() const {
    // Ended counts only until the reset, so a tap that has just been recognised still keeps rivals
    // out while its touches are being settled.
    return state_ == State::Began || state_ == State::Changed ||
           (state_ == State::Ended && isInPlay(this));
}

// ---- Tracking (called by the application) ----

void GestureRecognizer::trackBegan(const Touch& touch) {
    // The first touch of a new gesture registers the recogniser and forgets the last gesture's
    // ended touches.
    if (!isInPlay(this)) {
        inPlaySlots().push_back(weak_from_this());
        lastTouches_.clear();
    }
    touches_.push_back(touch);
}

void GestureRecognizer::trackUpdate(const Touch& touch) {
    for (Touch& t : touches_) {
        if (t.id == touch.id) t = touch;
    }
}

void GestureRecognizer::trackEnd(const Touch& touch) {
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.id == touch.id; });
    // A touch this recogniser never tracked is ignored.
    if (it == touches_.end()) return;
    // Keeps the last touch that lifts, so locationInView still answers once every finger is up.
    if (touches_.size() == 1) lastTouches_ = {touch};
    touches_.erase(it);
}

void GestureRecognizer::settle() {
    // All three conditions are needed: a Possible recogniser between taps, or one still holding
    // fingers down, must keep its place in play.
    if (touches_.empty() && isFinal(state_) && isInPlay(this)) reset();
}

// Ended touches count too, so a recogniser whose fingers have just lifted still shares the gesture
// with the others.
bool GestureRecognizer::sharesTouchWith(const GestureRecognizer& other) const {
    auto ids = [](const GestureRecognizer& r) {
        std::vector<int64_t> out;
        for (const Touch& t : r.touches_) out.push_back(t.id);
        for (const Touch& t : r.lastTouches_) out.push_back(t.id);
        return out;
    };
    const auto mine = ids(*this);
    for (int64_t id : ids(other)) {
        if (std::find(mine.begin(), mine.end(), id) != mine.end()) return true;
    }
    return false;
}

// Either delegate can let the pair recognise together; with neither, they exclude each other.
bool GestureRecognizer::simultaneousWith(GestureRecognizer& other) {
    if (auto d = delegate(); d && d->shouldRecognizeSimultaneously(*this, other)) return true;
    if (auto d = other.delegate(); d && d->shouldRecognizeSimultaneously(other, *this)) {
        return true;
    }
    return false;
}

// ---- States ----

void GestureRecognizer::setState(GestureRecognizerState state) {
    // A final state holds until the reset; only Possible gets through.
    if (isFinal(state_) && state != State::Possible) return;
    const bool recognition =
        state_ == State::Possible && (state == State::Began || state == State::Ended);
    if (!recognition) {
        // While a recognition waits, Changed and similar reports are dropped, and a cancellation
        // turns into a failure.
        if (state_ == State::Possible && pendingState_) {
            // Waiting for another recogniser: a gesture that goes away meanwhile fails.
            if (state == State::Failed || state == State::Cancelled) applyState(State::Failed);
            return;
        }
        applyState(state);
        return;
    }
    // A second recognition while waiting, such as Ended after Began, replaces the held state, and
    // the vetoes are not asked again.
    if (pendingState_) {
        pendingState_ = state;
        return;
    }
    // Views may keep the gesture from beginning.
    bool allowed = true;
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) allowed = false;
    if (ViewPtr v = view(); allowed && v && !v->gestureRecognizerShouldBegin(*this)) {
        allowed = false;
    }
    // Every view hit by a touch of the gesture may veto, not only the view the recogniser belongs
    // to.
    for (const Touch& t : touches_.empty() ? lastTouches_ : touches_) {
        ViewPtr tv = t.view.lock();
        if (allowed && tv && tv != view() && !tv->gestureRecognizerShouldBegin(*this)) {
            allowed = false;
        }
    }
    if (!allowed) {
        applyState(State::Failed);
        return;
    }
    pendingState_ = state;
    resolvePending();
}

void GestureRecognizer::resolvePending() {
    if (!pendingState_) return;
    // Holds this recogniser alive, since failing or firing may run code that lets go of it.
    auto keep = shared_from_this();
    for (const GestureRecognizerPtr& other : inPlay()) {
        if (other.get() == this) continue;
        const bool required = waitsFor(*other);
        // Recognisers that share no touch with this one and that it does not wait for have no say.
        if (!required && !sharesTouchWith(*other)) continue;
        // A recogniser it waits for that has recognised always wins; one that shares a touch wins
        // unless the pair may recognise together.
        if (other->isRecognizing() && (required || !simultaneousWith(*other))) {
            // Another recogniser has the gesture.
            pendingState_.reset();
            applyState(State::Failed);
            return;
        }
        // Returns with pendingState_ still set; the other's failure later calls resolvePending
        // again through applyState.
        if (required && other->state_ == State::Possible) return;  // still waiting
    }
    const State state = *pendingState_;
    pendingState_.reset();
    applyState(state);
}

void GestureRecognizer::applyState(GestureRecognizerState state) {
    auto keep = shared_from_this();
    const State old = state_;
    state_ = state;
    if (state == State::Failed) pendingState_.reset();
    const bool recognized =
        old == State::Possible && (state == State::Began || state == State::Ended);
    // Only the step out of Possible into Began or Ended counts as recognition; Changed and later
    // steps leave the others alone.
    if (recognized) {
        // The others watching the same touches lose them.
        for (const GestureRecognizerPtr& other : inPlay()) {
            if (other.get() == this || other->state_ != State::Possible) continue;
            // A recogniser that waits for this one fails even when it shares no touch.
            if (!sharesTouchWith(*other) && !other->waitsFor(*this)) continue;
            // A recogniser may go on together with this one only if it does not wait for it; any
            // that is held pending is still Possible and fails here too.
            if (!other->waitsFor(*this) && simultaneousWith(*other)) continue;
            other->applyState(State::Failed);
        }
        // The application is told only when touches are to be cancelled in the view.
        if (cancelsTouchesInView_) Application::shared().recognizerStateChanged(*this);
    }
    if (state == State::Began || state == State::Changed || state == State::Ended ||
        state == State::Cancelled) {
        fire();
    }
    if (state == State::Failed) {
        // Recognisers waiting for this one to fail may now recognise.
        for (const GestureRecognizerPtr& other : inPlay()) {
            if (other.get() != this && other->pendingState_ && other->waitsFor(*this)) {
                // Recursive: a waiter that resolves may in turn fail and wake its own waiters.
                other->resolvePending();
            }
        }
    }
    // Runs last, so the reset comes after the actions have seen the final state.
    settle();
}

void GestureRecognizer::fire() {
    auto keep = shared_from_this();
    // Copies the list, so an action that calls addAction does not invalidate the loop.
    const std::vector<Action> actions = actions_;
    for (const Action& action : actions) action(*this);
}

void GestureRecognizer::forgetAll() {
    for (const GestureRecognizerPtr& r : inPlay()) {
        // Clearing the touches first makes each reset forget the gesture fully; the registry is
        // then cleared for any entries left.
        r->touches_.clear();
        r->reset();
    }
    inPlaySlots().clear();
}

// ---- Tap ----

TapGestureRecognizer::TapGestureRecognizer(MakeKey key,
                                           std::function<void(TapGestureRecognizer&)> action)
    : GestureRecognizer(key, action ? Action([action](GestureRecognizer& g) {
                            // The cast holds because fire passes the recogniser itself, and only
                            // this recogniser gets the wrapped action. A null action stays empty,
                            // so addAction drops it.
                            action(static_cast<TapGestureRecognizer&>(g));
                        })
                                    : Action{}) {}

void TapGestureRecognizer::cancelTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void TapGestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    // A finger coming down in time for the next tap stops the timer that would fail the gesture.
    cancelTimer();
    for (const Touch& t : touches) starts_[t.id] = t.locationInWindow;
    // maxTouches_ is the most fingers down at once during this tap; too many fails the tap at
    // once.
    maxTouches_ = std::max(maxTouches_, this->touches().size());
    if (int(this->touches().size()) > touchesRequired_) setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    for (const Touch& t : touches) {
        auto it = starts_.find(t.id);
        // Measured from each touch's own start; ids with no recorded start are ignored.
        if (it != starts_.end() && distance(it->second, t.locationInWindow) > 10) {
            setState(State::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch>& touches) {
    if (state() != State::Possible) return;
    // touches() still holds the touches that are ending, so more tracked than ending means fingers
    // remain.
    if (this->touches().size() > touches.size()) return;  // fingers still down
    // The peak must equal the requirement exactly: with two fingers required, a tap made by one
    // finger fails here.
    if (int(maxTouches_) != touchesRequired_) {
        setState(State::Failed);
        return;
    }
    maxTouches_ = 0;
    // Example with two taps required: the first lift gives taps_ 1 and starts the 0.35 s timer,
    // the next finger cancels it, and the second lift gives 2 and Ended.
    if (++taps_ >= tapsRequired_) {
        setState(State::Ended);
        return;
    }
    // The next tap must come soon.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = Timer::schedule(0.35, false, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock())) {
            // timer_ is cleared first so that the reset which setState may cause does not
            // invalidate the timer that is running. The weak pointer keeps a destroyed recogniser
            // from being reached.
            self->timer_ = nullptr;
            self->setState(State::Failed);
        }
    });
}

void TapGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {
    setState(State::Failed);
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    taps_ = 0;
    maxTouches_ = 0;
    starts_.clear();
}

// ---- Long press ----

LongPressGestureRecognizer::LongPressGestureRecognizer(
    MakeKey key, std::function<void(LongPressGestureRecognizer&)> action)
    : GestureRecognizer(key, action ? Action([action](GestureRecognizer& g) {
                            action(static_cast<LongPressGestureRecognizer&>(g));
                        })
                                    : Action{}) {}

void LongPressGestureRecognizer::cancelTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    // Starts are recorded even after Began, but movement is checked against them only while
    // Possible.
    for (const Touch& t : touches) starts_[t.id] = t.locationInWindow;
    if (state() != State::Possible) return;
    const int n = int(this->touches().size());
    if (n > touchesRequired_) {
        cancelTimer();
        setState(State::Failed);
        return;
    }
    // The press timer restarts each time the finger count reaches the requirement; with fewer
    // fingers nothing happens until more come down.
    if (n == touchesRequired_) {
        cancelTimer();
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        timer_ = Timer::schedule(minimumPressDuration_, false, [weak](Timer&) {
            if (auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock())) {
                self->timer_ = nullptr;
                // A recogniser that failed or was vetoed before the timer fired stays as it is.
                if (self->state() == State::Possible) self->setState(State::Began);
            }
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    if (state() == State::Possible) {
        for (const Touch& t : touches) {
            auto it = starts_.find(t.id);
            if (it != starts_.end() &&
                distance(it->second, t.locationInWindow) > allowableMovement_) {
                cancelTimer();
                setState(State::Failed);
                return;
            }
        }
    } else if (state() == State::Began || state() == State::Changed) {
        // After Began, every movement reports Changed, with no distance threshold.
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>&) {
    cancelTimer();
    // Any finger lifting ends the press, even with other fingers still down; a lift before the
    // timer fires fails it.
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    } else {
        setState(State::Failed);
    }
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {
    cancelTimer();
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Cancelled);
    } else {
        setState(State::Failed);
    }
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    starts_.clear();
}

// ---- Pan ----

PanGestureRecognizer::PanGestureRecognizer(MakeKey key,
                                           std::function<void(PanGestureRecognizer&)> action)
    : GestureRecognizer(key, action ? Action([action](GestureRecognizer& g) {
                            action(static_cast<PanGestureRecognizer&>(g));
                        })
                                    : Action{}) {}

Point PanGestureRecognizer::centroid() const {
    const std::vector<Touch>& list = touches();
    // With no touches the last centre stands, so the translation keeps its value.
    if (list.empty()) return last_;
    Point sum;
    for (const Touch& t : list) sum = sum + t.locationInWindow;
    return sum * (1.0 / double(list.size()));
}

namespace {
// The linear part of the map from window coordinates to a view's.
Point windowVectorToView(Point v, const View* view) {
    if (!view) return v;
    const Size s = view->transformToRoot().inverted().apply(Size{v.x, v.y});
    return {s.width, s.height};
}
Point viewVectorToWindow(Point v, const View* view) {
    if (!view) return v;
    const Size s = view->transformToRoot().apply(Size{v.x, v.y});
    return {s.width, s.height};
}
}  // namespace

Point PanGestureRecognizer::translationInView(const View* view) const {
    // Example: start_ (100, 100), last_ (130, 90) and base_ (0, 0) give (30, -10) in window
    // coordinates before the view's rotation and scale are applied.
    return windowVectorToView(last_ - start_ + base_, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    base_ = viewVectorToWindow(translation, view);
    // Measuring from the current centre makes later movement add to the new value; the velocity
    // starts again from zero.
    start_ = last_;
    velocity_ = {0, 0};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    return windowVectorToView(velocity_, view);
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    const Point c = centroid();
    // count_ is zero only after a reset, so this branch starts a new gesture.
    if (count_ == 0) {
        start_ = c;
        base_ = {0, 0};
        velocity_ = {0, 0};
    } else {
        // Another finger: the centre jumps, the translation does not.
        start_ = start_ + (c - last_);
    }
    last_ = c;
    // Falls back to the clock when no touches are given.
    lastTime_ = touches.empty() ? Clock::current().now() : touches.front().timestamp;
    count_ = this->touches().size();
    if (state() == State::Possible && int(count_) > maxTouches_) setState(State::Failed);
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    const Point c = centroid();
    const double time = touches.empty() ? Clock::current().now() : touches.front().timestamp;
    // A time that does not advance skips the velocity, which also avoids dividing by zero.
    if (time > lastTime_) {
        // Movements closer together than the window are blended, so that one short step does
        // not decide the speed.
        const double dt = time - lastTime_;
        const Point step = (c - last_) * (1.0 / dt);
        // Example: a step 0.01 s after the last gives weight 0.2, so velocity becomes 0.8 of the
        // old plus 0.2 of the step; at 0.05 s or more the step alone counts.
        const double weight = std::min(1.0, dt / kVelocityWindow);
        velocity_ = velocity_ * (1 - weight) + step * weight;
    }
    last_ = c;
    lastTime_ = time;
    const int n = int(this->touches().size());
    if (state() == State::Possible) {
        // Both the finger count and 10 points of travel from start_ are needed; start_ shifts as
        // fingers come and go, so a finger change alone never starts a pan.
        if (n >= minTouches_ && n <= maxTouches_ && distance(c, start_) > 10) {
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch>& touches) {
    // Clamped so that more ending touches than tracked ones gives zero instead of wrapping round.
    const size_t remaining =
        this->touches().size() - std::min(this->touches().size(), touches.size());
    if (remaining == 0) {
        // Fingers held still before lifting have no speed left.
        const double time = touches.empty() ? Clock::current().now() : touches.front().timestamp;
        // lastTime_ is the last movement, so a pause longer than the velocity window before the
        // lift zeroes the speed.
        if (time - lastTime_ > kVelocityWindow) velocity_ = {0, 0};
        if (state() == State::Began || state() == State::Changed) {
            setState(State::Ended);
        } else {
            setState(State::Failed);
        }
        return;
    }
    // Fingers left: the centre of the others, without a jump of the translation.
    Point sum;
    for (const Touch& t : this->touches()) {
        bool ending = false;
        for (const Touch& e : touches) ending = ending || e.id == t.id;
        if (!ending) sum = sum + t.locationInWindow;
    }
    const Point c = sum * (1.0 / double(remaining));
    // Shifts start_ by the jump of the centre, as when a finger is added, so the translation does
    // not move.
    start_ = start_ + (c - last_);
    last_ = c;
    count_ = remaining;
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Cancelled);
    } else {
        setState(State::Failed);
    }
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Clears what touchesBegan would otherwise keep: count_ back at zero lets the next first
    // finger start a new gesture.
    start_ = base_ = last_ = velocity_ = {0, 0};
    count_ = 0;
    lastTime_ = 0;
}

}  // namespace kit
