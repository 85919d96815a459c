// The desktop host: the program a person uses. It shows the app's screen in a GTK window the size
// of a device preset and turns the pointer, touchscreen and keyboard into the app's touches and
// shake. The host adds nothing else to the app: it draws what the windows show, feeds input in, and
// puts real web pages where the app's web views are.
//
// - The window: the screen in points, scaled to fit the desktop (never enlarged), drawn sharp at
//   the monitor's scale. A header bar names the app and the device and has a Shake button.
// - Frames: drawn only when a layer changed or something animates (then on every tick of the
//   window's frame clock); an idle window costs next to no CPU.
// - The run loop: kit::RunLoop::main() runs inside GTK's main loop; posted work is run from an idle
//   source and timers from a GLib timeout at the next deadline (no polling).
// - Input: the left mouse button is one touch (press, drag, release). A drag that leaves the
//   screen area ends the touch there (outside the view it began on); a lost pointer grab cancels
//   it. A touchscreen gives one touch per finger. kShakeKey sends the shake.
// - Vibration (system sound kSystemSoundVibrate): a short jiggle of the screen.
// - Web views: a WebKitGTK view over the screen at the web view's place, following it while it
//   moves (kit/host/gtk_web_view.h). The web engine is loaded when the first web view is made;
//   where it can't be loaded, web views fail each load (UnavailableWebViewBackend).
//
// The window lives in the desktop module (kit/host/desktop_module.h), which these functions load:
// programs that never open a window never load the window toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/host/screen_preset.h"
#include "kit/ui/application.h"

namespace kit {

// The key that sends the shake motion event, as --help and the README name it.
inline constexpr const char* kShakeKeyName = "Ctrl+S";

struct DesktopHostOptions {
    ScreenPreset screen = {"iphone6", {375, 667}, 2};
    // The window's title; empty: the bundle's display name ("CFBundleDisplayName"), else
    // its name ("CFBundleName").
    std::string title;
    LaunchOptions launchOptions = Json::object();
    // Window pixels per point; 0 picks the largest zoom up to 1 at which the window fits the
    // monitor's work area.
    double zoom = 0;
    // Writes a line to standard error (kit::logLine) when the window is first drawn, for each
    // frame ("frame", followed by "still" when nothing animates and no timer is due soon), on
    // each shake, vibration and finished or failed web load (with the page's title). Scripts that
    // drive the window read them.
    bool logEvents = false;
    // After each frame, draws the whole frame again, with nothing culled, and writes a line when
    // the frame drawn from the damage alone (and culled) differs from it ("desktop host: damage
    // missed N pixels ..."). For tests.
    bool checkDamage = false;
};

// Environment variables the host reads, for scripts that drive the window:
// - kHostEventsVariable set (and not "0"): as logEvents.
// - kLaunchOptionsVariable: a JSON object whose members are added to the launch options, as
//   when the system launches the app for a notification: {"remoteNotification": {...}}.
inline constexpr const char* kHostEventsVariable = "PARTYGAME_HOST_EVENTS";
inline constexpr const char* kLaunchOptionsVariable = "PARTYGAME_LAUNCH_OPTIONS";
// - kCheckDamageVariable set (and not "0"): as checkDamage.
inline constexpr const char* kCheckDamageVariable = "PARTYGAME_CHECK_DAMAGE";

// Whether a display can be opened (GTK initialises); false too when the desktop module can't be
// loaded. Safe to call more than once.
bool desktopDisplayAvailable();

using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// Runs the app in a desktop window until the window is closed: configures kit::Screen::main() for
// the preset, hooks the main run loop, the system sounds and web views into GTK, makes the
// delegate, launches the application (Application::launch with the launch options) and runs GTK's
// main loop. When the window is closed the application goes to the background and is told it
// terminates. Returns the process exit status: 0, or 1 (with a message on standard error) when
// no display could be opened or the desktop module could not be loaded.
int runDesktopHost(const DesktopHostOptions& options,
                   const ApplicationDelegateFactory& makeDelegate);

}  // namespace kit
