// The application: its delegate, windows, state, badge, the first responder's shake events and
// the entry point for touches from the host.
//
// Hosts call handleTouch for every pointer/finger event and sendShake for the shake key; the
// application hit-tests the visible windows topmost first, runs the gesture recognisers of the
// touched view and its ancestors, and delivers the touches to the view (which passes what it does
// not handle up the responder chain).
//
// Main thread only.
#pragma once

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/error.h"
#include "kit/foundation/json.h"
#include "kit/graphics/color.h"
#include "kit/ui/responder.h"
#include "kit/ui/touch.h"

namespace kit {

class Application;
class Window;
class View;
class GestureRecognizer;

// What the app was launched with (an empty object for a plain launch).
using LaunchOptions = Json;
// The key of a launch option holding the remote-notification payload that launched the app.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "remoteNotification";
// The key of a launch option holding a URL that launched the app, and its source application.
inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "sourceApplication";

enum class ApplicationState { Active, Inactive, Background };

// The application's delegate; every method has a default.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual bool handleOpenURL(Application&, const std::string& /*url*/) { return false; }
    virtual bool openURL(Application&, const std::string& /*url*/,
                         const std::string& /*sourceApplication*/, const Json& /*annotation*/) {
        return false;
    }
    virtual void didReceiveRemoteNotification(Application&, const Json& /*payload*/) {}
    virtual void didRegisterForRemoteNotifications(Application&, const std::string& /*token*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const Error&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
};

class Application : public Responder {
  public:
    static Application& shared();
    static std::shared_ptr<Application> sharedPtr();

    // Held strongly for the life of the process.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    // The delegate when it is a responder (the end of the responder chain).
    ResponderPtr nextResponder() const override;

    // ---- Launch and lifecycle (called by the host) ----
    // Tells the delegate that launching finished, then becomes active; answers the delegate.
    bool launch(const LaunchOptions& options = Json::object());
    const LaunchOptions& launchOptions() const { return launchOptions_; }
    ApplicationState applicationState() const { return state_; }
    // Moves to a state, telling the delegate the steps on the way (active → inactive →
    // background and back).
    void setApplicationState(ApplicationState state);
    void terminate();
    // Hands a URL opened from another app to the delegate: openURL with the source application,
    // or handleOpenURL when there is none. Answers the delegate.
    bool openURL(const std::string& url, const std::string& sourceApplication = {},
                 const Json& annotation = nullptr);
    void receiveRemoteNotification(const Json& payload);

    // ---- Windows ----
    // The visible windows, lowest first.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    // Lays out every visible window where needed (also run on the main queue after
    // setNeedsLayout).
    void layoutIfNeeded();
    // Draws the visible windows, lowest first, in screen points (presentation values at `time`).
    // With a `background`, the target is first set to it wherever no opaque layer covers it (in
    // place of a clear of the whole frame).
    void renderWindows(cairo_t* cr, double time,
                       const std::optional<Color>& background = std::nullopt) const;

    // ---- Settings ----
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int badge) { badge_ = badge; }
    bool applicationSupportsShakeToEdit() const { return shakeToEdit_; }
    void setApplicationSupportsShakeToEdit(bool on) { shakeToEdit_ = on; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }

    // ---- Events from the host ----
    // One touch event at a point in screen coordinates. A touch id that began is tracked until
    // it ends or is cancelled; events for unknown ids are ignored.
    void handleTouch(int64_t id, TouchPhase phase, Point screenPoint);
    // Cancels every touch under way.
    void cancelAllTouches();
    // The shake: motionBegan then motionEnded with MotionShake to the first responder (or the key
    // window when there is none), which pass it up the responder chain unless they handle it.
    // Returns the responder it was sent to; null when there was none.
    ResponderPtr sendShake();

    // Cancels the touches under way on `view` or its subviews (a view leaving its window).
    void cancelTouchesInView(const View& view);
    // The number of touches under way.
    size_t activeTouchCount() const { return touches_.size(); }

    // Forgets windows, delegate, touches and state (tests).
    void reset();

    explicit Application(MakeKey key);

  private:
    friend class Window;
    friend class View;
    friend class GestureRecognizer;

    struct TouchState;

    void windowBecameVisible(const std::shared_ptr<Window>& window);
    void windowBecameHidden(const Window& window);
    void makeKey(const std::shared_ptr<Window>& window);
    void scheduleLayout();
    void deliver(TouchState& state, TouchPhase phase);
    void recognizerStateChanged(GestureRecognizer& recognizer);

    std::shared_ptr<ApplicationDelegate> delegate_;
    LaunchOptions launchOptions_ = Json::object();
    ApplicationState state_ = ApplicationState::Inactive;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::map<int64_t, std::shared_ptr<TouchState>> touches_;
    int badge_ = 0;
    bool shakeToEdit_ = false;
    bool idleTimerDisabled_ = false;
    bool layoutScheduled_ = false;
    // For tap counts: where and when the last touch ended.
    Point lastTapPoint_;
    double lastTapTime_ = -1e9;
    int lastTapCount_ = 0;
};

}  // namespace kit
