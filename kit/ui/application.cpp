#include "kit/ui/application.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/foundation/shared_instance.h"
#include "kit/ui/gesture.h"
#include "kit/ui/render.h"
#include "kit/ui/view.h"
#include "kit/ui/window.h"

namespace kit {

namespace {
// Taps count as one series while each begins within this time of the last one's end, at about
// the same place.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;
}  // namespace

struct Application::TouchState {
    Touch touch;
    std::vector<GestureRecognizerPtr> recognizers;
    bool viewBegan = false;
    bool viewCancelled = false;
    bool ending = false;  // its last event is being delivered
};

Application::Application(MakeKey key) : Responder(key) {}

Application& Application::shared() {
    return *sharedPtr();
}

std::shared_ptr<Application> Application::sharedPtr() {
    static constexpr SharedInstance<Application> shared{[] { return kit::make<Application>(); },
                                                        [](Application& app) { app.reset(); }};
    return shared.get();
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
}

ResponderPtr Application::nextResponder() const {
    return std::dynamic_pointer_cast<Responder>(delegate_);
}

// ---- Launch and lifecycle ----

bool Application::launch(const LaunchOptions& options) {
    launchOptions_ = options.is_null() ? Json::object() : options;
    bool answer = true;
    if (delegate_) answer = delegate_->didFinishLaunching(*this, launchOptions_);
    setApplicationState(ApplicationState::Active);
    return answer;
}

void Application::setApplicationState(ApplicationState state) {
    while (state_ != state) {
        if (state_ == ApplicationState::Active) {
            state_ = ApplicationState::Inactive;
            if (delegate_) delegate_->willResignActive(*this);
        } else if (state_ == ApplicationState::Background) {
            state_ = ApplicationState::Inactive;
            if (delegate_) delegate_->willEnterForeground(*this);
        } else if (state == ApplicationState::Active) {
            state_ = ApplicationState::Active;
            if (delegate_) delegate_->didBecomeActive(*this);
        } else {
            state_ = ApplicationState::Background;
            if (delegate_) delegate_->didEnterBackground(*this);
        }
    }
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
}

bool Application::openURL(const std::string& url, const std::string& sourceApplication,
                          const Json& annotation) {
    if (!delegate_) return false;
    if (sourceApplication.empty()) return delegate_->handleOpenURL(*this, url);
    return delegate_->openURL(*this, url, sourceApplication, annotation);
}

void Application::receiveRemoteNotification(const Json& payload) {
    if (delegate_) delegate_->didReceiveRemoteNotification(*this, payload);
}

// ---- Windows ----

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out = windows_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    return out;
}

void Application::windowBecameVisible(const std::shared_ptr<Window>& window) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
        windows_.push_back(window);
    }
    window->setNeedsLayout();
}

void Application::windowBecameHidden(const Window& window) {
    cancelTouchesInView(window);
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return w.get() == &window; });
    if (it == windows_.end()) return;
    const std::shared_ptr<Window> keep = *it;
    windows_.erase(it);
    if (keyWindow_.lock().get() == &window) keyWindow_.reset();
}

void Application::makeKey(const std::shared_ptr<Window>& window) {
    keyWindow_ = window;
}

void Application::scheduleLayout() {
    // One pass per turn of the run loop; a pass dropped with the queue (a reset) is posted again.
    if (layoutScheduled_ && RunLoop::main().hasPostedWork()) return;
    layoutScheduled_ = true;
    dispatch::main().async([] {
        Application& app = Application::shared();
        app.layoutScheduled_ = false;
        app.layoutIfNeeded();
    });
}

void Application::layoutIfNeeded() {
    for (const std::shared_ptr<Window>& w : windows()) w->layoutIfNeeded();
}

void Application::renderWindows(cairo_t* cr, double time,
                                const std::optional<Color>& background) const {
    std::vector<LayerPtr> layers;
    for (const std::shared_ptr<Window>& w : windows()) layers.push_back(w->layer());
    renderLayersInSuperlayer(cr, layers, time, background);
}

// ---- Touches ----

void Application::handleTouch(int64_t id, TouchPhase phase, Point screenPoint) {
    const double now = Clock::current().now();
    if (phase == TouchPhase::Began) {
        if (touches_.count(id)) return;
        layoutIfNeeded();
        std::shared_ptr<Window> window;
        ViewPtr hit;
        const auto visible = windows();
        for (auto it = visible.rbegin(); it != visible.rend() && !hit; ++it) {
            const AffineTransform toScreen = (*it)->layer()->transformToSuperlayer();
            if (!toScreen.isInvertible()) continue;
            hit = (*it)->hitTest(toScreen.inverted().apply(screenPoint));
            if (hit) window = *it;
        }
        if (!hit) return;
        const Point p = window->layer()->transformToSuperlayer().inverted().apply(screenPoint);

        auto state = std::make_shared<TouchState>();
        Touch& t = state->touch;
        t.id = id;
        t.phase = TouchPhase::Began;
        t.timestamp = now;
        t.locationInWindow = t.previousLocationInWindow = p;
        t.view = hit;
        t.window = window;
        const bool series =
            now - lastTapTime_ <= kMultiTapInterval &&
            std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= kMultiTapDistance;
        t.tapCount = series ? lastTapCount_ + 1 : 1;

        // Recognisers of the view and its ancestors, innermost first.
        for (ViewPtr v = hit; v; v = v->superview()) {
            for (const GestureRecognizerPtr& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, t)) continue;
                state->recognizers.push_back(r);
            }
        }
        touches_[id] = state;
        for (const GestureRecognizerPtr& r : state->recognizers) {
            if (r->touches_.empty() && r->state_ != GestureRecognizerState::Possible) r->reset();
            r->trackBegan(t);
            if (r->state_ == GestureRecognizerState::Possible && !r->pendingState_) {
                r->touchesBegan({t});
            }
        }
        deliver(*state, TouchPhase::Began);
        return;
    }

    auto found = touches_.find(id);
    if (found == touches_.end()) return;
    const std::shared_ptr<TouchState> state = found->second;
    Touch& t = state->touch;
    std::shared_ptr<Window> window = t.window.lock();
    const Point p = window ? window->layer()->transformToSuperlayer().inverted().apply(screenPoint)
                           : screenPoint;
    t.previousLocationInWindow = t.locationInWindow;
    if (phase != TouchPhase::Cancelled) t.locationInWindow = p;
    t.phase = phase;
    t.timestamp = now;

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) state->ending = true;
    const std::vector<GestureRecognizerPtr> recognizers = state->recognizers;
    for (const GestureRecognizerPtr& r : recognizers) {
        if (!r->isEnabled()) continue;
        r->trackUpdate(t);
        const auto s = r->state_;
        const bool active = (s == GestureRecognizerState::Possible && !r->pendingState_) ||
                            s == GestureRecognizerState::Began ||
                            s == GestureRecognizerState::Changed;
        if (!active) continue;
        switch (phase) {
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                r->touchesMoved({t});
                break;
            case TouchPhase::Ended:
                r->touchesEnded({t});
                break;
            case TouchPhase::Cancelled:
                r->touchesCancelled({t});
                break;
            case TouchPhase::Began:
                break;
        }
    }
    deliver(*state, phase);

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        if (phase == TouchPhase::Ended) {
            lastTapTime_ = now;
            lastTapPoint_ = t.locationInWindow;
            lastTapCount_ = t.tapCount;
        }
        touches_.erase(id);
        for (const GestureRecognizerPtr& r : recognizers) {
            r->trackEnd(t);
            r->settle();
        }
    }
}

void Application::deliver(TouchState& state, TouchPhase phase) {
    if (state.viewCancelled) return;
    ViewPtr view = state.touch.view.lock();
    if (!view) return;
    Touch t = state.touch;
    t.phase = phase;
    switch (phase) {
        case TouchPhase::Began:
            state.viewBegan = true;
            view->touchesBegan({t});
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            view->touchesMoved({t});
            break;
        case TouchPhase::Ended:
            view->touchesEnded({t});
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled({t});
            break;
    }
}

void Application::recognizerStateChanged(GestureRecognizer& recognizer) {
    // A recogniser that has its gesture takes its touches from the views.
    std::vector<std::shared_ptr<TouchState>> states;
    for (const auto& [id, state] : touches_) {
        for (const GestureRecognizerPtr& r : state->recognizers) {
            if (r.get() == &recognizer && !state->viewCancelled) states.push_back(state);
        }
    }
    for (const auto& state : states) {
        const bool began = state->viewBegan;
        if (began) deliver(*state, TouchPhase::Cancelled);
        state->viewCancelled = true;
    }
}

void Application::cancelTouchesInView(const View& view) {
    std::vector<int64_t> ids;
    for (const auto& [id, state] : touches_) {
        if (state->ending) continue;
        ViewPtr v = state->touch.view.lock();
        if (!v || v->isDescendantOfView(&view)) ids.push_back(id);
    }
    for (int64_t id : ids) {
        auto it = touches_.find(id);
        if (it == touches_.end()) continue;
        const Point p = it->second->touch.locationInWindow;
        std::shared_ptr<Window> w = it->second->touch.window.lock();
        handleTouch(id, TouchPhase::Cancelled,
                    w ? w->layer()->transformToSuperlayer().apply(p) : p);
    }
}

void Application::cancelAllTouches() {
    std::vector<int64_t> ids;
    for (const auto& [id, state] : touches_) ids.push_back(id);
    for (int64_t id : ids) handleTouch(id, TouchPhase::Cancelled, {});
}

// ---- Motion ----

ResponderPtr Application::sendShake() {
    ResponderPtr target = Responder::firstResponder();
    if (!target) target = keyWindow();
    if (!target) return nullptr;
    target->motionBegan(EventSubtype::MotionShake);
    target->motionEnded(EventSubtype::MotionShake);
    return target;
}

void Application::reset() {
    touches_.clear();
    GestureRecognizer::forgetAll();
    windows_.clear();
    keyWindow_.reset();
    delegate_.reset();
    launchOptions_ = Json::object();
    state_ = ApplicationState::Inactive;
    badge_ = 0;
    shakeToEdit_ = false;
    idleTimerDisabled_ = false;
    layoutScheduled_ = false;
    lastTapTime_ = -1e9;
    lastTapCount_ = 0;
    Responder::clearFirstResponder();
}

}  // namespace kit
