/*
 * Runs the app in a desktop window that stands in for a device screen. The window holds a header
 * bar, a drawing area that shows a cached bitmap of the app's windows scaled by a zoom and centred
 * with black bars, and an overlay layer for page widgets. The kit main run loop is driven from
 * GLib: a wake-up schedules one idle pump, and a single GLib timeout is kept at the loop's next
 * timer deadline. A tick callback on the canvas's frame clock lays out, places page widgets and
 * queues a draw; the draw repaints only damaged regions of the bitmap, then paints it with the
 * offset and any vibration jiggle. Mouse and touch events become touches in screen points, and
 * runHost must call build before run, since run uses the widgets build creates.
 */
#include "kit/host/desktop_host.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "kit/foundation/bundle.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/log.h"
#include "kit/foundation/module.h"
#include "kit/foundation/runloop.h"
#include "kit/host/desktop_module.h"
#include "kit/host/gtk_web_view.h"
#include "kit/media/system_sound.h"
#include "kit/ui/damage.h"
#include "kit/ui/layer.h"
#include "kit/ui/render.h"
#include "kit/ui/screen.h"
#include "kit/ui/web_view.h"
#include "kit/ui/window.h"

namespace kit {

// The X window id of a GDK window (0 when not on X11); at the end of the file, after X11's
// headers.
unsigned long x11WindowId(GdkWindow* window);

namespace {

// The mouse is always touch 1; fingers take ids counting up from 1000, so the two never share an
// id.
constexpr int64_t kMouseTouchId = 1;
constexpr int64_t kFirstFingerTouchId = 1000;
// The vibration's jiggle: a side-to-side shake that dies away.
constexpr double kJiggleDuration = 0.4;
// With a 0.08 s period over 0.4 s, the shake makes five full swings before it stops.
constexpr double kJigglePeriod = 0.08;
constexpr double kJiggleAmplitude = 6;  // points
// After a frame with no animation running, the window counts as still when no timer is due
// within this many seconds (timers that move things fire at the frame rate).
constexpr double kStillTimerGap = 0.1;

// ---- The main run loop inside GLib's ----

std::atomic<bool> gPumpScheduled{false};
// GLib source id of the armed timeout (0: none), and the deadline it was armed for, so armTimer
// can leave an unchanged timeout alone.
guint gTimerSource = 0;
double gArmedDeadline = RunLoop::kNever;

// Declared ahead because both GLib callbacks re-arm the timeout after running the loop.
void armTimer();

// The flag is cleared before running, so work posted during runPending calls wakeMainLoop again
// and gets a fresh idle pass. Returning G_SOURCE_REMOVE makes each wake-up one pass.
gboolean pump(gpointer) {
    gPumpScheduled = false;  // work posted while running schedules another pass
    RunLoop::main().runPending();
    armTimer();
    return G_SOURCE_REMOVE;
}

gboolean timerFired(gpointer) {
    // GLib drops this source when it returns G_SOURCE_REMOVE, so the id is cleared first and
    // armTimer won't remove it again. Resetting the deadline makes armTimer re-arm even if the
    // same deadline is still due.
    gTimerSource = 0;
    gArmedDeadline = RunLoop::kNever;
    RunLoop::main().runPending();
    armTimer();
    return G_SOURCE_REMOVE;
}

// One GLib timeout, at the run loop's next timer deadline.
void armTimer() {
    const double deadline = RunLoop::main().nextTimerDeadline();
    // The same deadline is already armed: keeping the source avoids re-creating it on every pass.
    if (gTimerSource && deadline == gArmedDeadline) return;
    if (gTimerSource) g_source_remove(gTimerSource);
    gTimerSource = 0;
    gArmedDeadline = deadline;
    // No finite deadline: no timeout is armed until a later pass finds one.
    if (!std::isfinite(deadline)) return;
    const double wait = deadline - Clock::current().now();
    // Rounds up so the timeout never fires before the deadline: a wait of 0.0123 s becomes 13 ms.
    // A past deadline fires at once; waits are capped at one day (86400000 ms), and the pass that
    // fires then re-arms.
    const guint ms = wait <= 0 ? 0 : guint(std::min(std::ceil(wait * 1000), 86400000.0));
    gTimerSource = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, timerFired, nullptr, nullptr);
}

// Safe from any thread: g_idle_add is.
void wakeMainLoop() {
    // exchange lets only the first wake-up since the last pump add an idle source; wake-ups from
    // several threads in between share it.
    if (!gPumpScheduled.exchange(true)) {
        g_idle_add_full(G_PRIORITY_DEFAULT, pump, nullptr, nullptr);
    }
}

std::string bundleTitle() {
    // The display name wins over the bundle name; a missing, non-string or empty value falls
    // through to the next key, then to the fixed title.
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        std::optional<Value> v = Bundle::main().objectForInfoDictionaryKey(key);
        if (v && v->isString() && !v->asString().empty()) return v->asString();
    }
    return "partygame";
}

UserInterfaceIdiom idiomOf(const ScreenPreset& screen) {
    // rfind with position 0 is a prefix test: only preset names starting with "ipad" get the Pad
    // idiom.
    return screen.name.rfind("ipad", 0) == 0 ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

// Owns the window, its widgets and the cached frame, and links them to Application, RunLoop, Layer
// and WebView through the handlers run installs. Every method runs on the GTK main thread.
class DesktopHost {
  public:
    explicit DesktopHost(const DesktopHostOptions& options)
        : options_(options), screen_(options.screen) {}

    void build();
    void run(const ApplicationDelegateFactory& makeDelegate);

  private:
    // ---- Frames ----
    void requestFrame();
    bool tick();
    void renderFrame(int scaleFactor);
    void checkDamage(double scale, double time);
    gboolean draw(cairo_t* cr);
    void layoutCanvas();
    void placeWebViews(double now);
    double jiggleOffset(double now) const;

    // ---- Input ----
    Point toPoints(double x, double y) const {
        // Widget pixels to screen points: remove the letterbox offset, then undo the zoom. At zoom
        // 0.5 and offsetX 10, x = 110 gives 200 points.
        return {(x - offsetX_) / zoom_, (y - offsetY_) / zoom_};
    }
    bool insideScreen(double x, double y) const {
        const Point p = toPoints(x, y);
        // Half-open: a point exactly on the right or bottom edge is outside.
        return p.x >= 0 && p.y >= 0 && p.x < screen_.size.width && p.y < screen_.size.height;
    }
    void endMouse(TouchPhase phase, Point at);
    gboolean buttonPress(GdkEventButton* e);
    gboolean buttonRelease(GdkEventButton* e);
    gboolean motion(GdkEventMotion* e);
    gboolean leave(GdkEventCrossing* e);
    gboolean touch(GdkEventTouch* e);
    gboolean keyPress(GdkEventKey* e);
    void shake();
    void vibrate();
    void windowState(GdkEventWindowState* e);
    void firstFrameShown();
    // The web engine module, loaded on the first call; null (with a console line) when it can't
    // be loaded.
    const gtkhost::WebEngineModule* webEngine();
    // Event lines are written only when logEvents is on; test scripts read them.
    void event(const std::string& line) {
        if (options_.logEvents) logLine("desktop host: " + line);
    }

    DesktopHostOptions options_;
    ScreenPreset screen_;
    GtkWidget* window_ = nullptr;
    GtkWidget* canvas_ = nullptr;
    GtkWidget* webLayer_ = nullptr;
    // Device points to widget pixels, and the top-left of the screen area in the canvas; set by
    // build, then by layoutCanvas.
    double zoom_ = 1;
    double offsetX_ = 0, offsetY_ = 0;
    // Owned here: replaced in renderFrame when its size changes and destroyed at the end of run.
    cairo_surface_t* frame_ = nullptr;  // the last frame: only what changed is drawn again
    FrameDamage damage_;
    // Set by each tick, a layout change or a scale-factor change; draw re-renders only while it is
    // set or no frame exists.
    bool frameStale_ = true;
    bool shown_ = false;
    // Non-zero while a tick callback is installed, so requestFrame adds at most one.
    guint tickId_ = 0;
    // The vibration's time window; -1 when none has run.
    double jiggleStart_ = -1, jiggleUntil_ = -1;
    bool mouseDown_ = false;
    // GDK touch sequences that began inside the screen, with the touch id each was given.
    std::map<GdkEventSequence*, int64_t> fingers_;
    int64_t nextFingerId_ = kFirstFingerTouchId;
    bool iconified_ = false;
    const gtkhost::WebEngineModule* webEngine_ = nullptr;
    std::optional<std::string> webEngineError_;  // why it can't be had
};

// ---- Building the window ----

double fittingZoom(const ScreenPreset& screen) {
    GdkDisplay* display = gdk_display_get_default();
    // Prefers the primary monitor, else the first; with no monitor the zoom is 1.
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return 1;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Room for the header bar and the window frame.
    const double width = area.width - 16, height = area.height - 64;
    // Never above 1 and shrunk to fit the work area. A 390×844 screen on a 1920×1080 work area
    // gives min(1, 1904/390, 1016/844) = 1; a 1024×1366 screen gives 1016/1366 ≈ 0.74.
    double zoom = std::min({1.0, width / screen.size.width, height / screen.size.height});
    // Kept at or above 0.1 so a tiny or odd work area still gives a usable window.
    return zoom > 0.1 ? zoom : 0.1;
}

void DesktopHost::build() {
    // A positive zoom in the options wins over the fitted one.
    zoom_ = options_.zoom > 0 ? options_.zoom : fittingZoom(screen_);
    const std::string title = options_.title.empty() ? bundleTitle() : options_.title;

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());

    GtkWidget* header = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(header), title.c_str());
    char subtitle[128];
    // snprintf cuts the subtitle at 127 bytes, so a long preset name can't overrun the buffer.
    std::snprintf(subtitle, sizeof subtitle, "%s · %g × %g", screen_.name.c_str(),
                  screen_.size.width, screen_.size.height);
    gtk_header_bar_set_subtitle(GTK_HEADER_BAR(header), subtitle);
    // The close button is ours, drawn as text: the theme's close icon would load an SVG
    // renderer into the process for one picture.
    GtkWidget* closeButton = gtk_button_new_with_label("✕");
    gtk_widget_set_tooltip_text(closeButton, "Close");
    // Neither header button takes keyboard focus when clicked.
    gtk_widget_set_can_focus(closeButton, FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(closeButton), "titlebutton");
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), closeButton);
    GtkWidget* shakeButton = gtk_button_new_with_label("Shake");
    const std::string tip = std::string("Shake the device (") + kShakeKeyName + ")";
    gtk_widget_set_tooltip_text(shakeButton, tip.c_str());
    gtk_widget_set_can_focus(shakeButton, FALSE);
    g_signal_connect_swapped(shakeButton, "clicked",
                             G_CALLBACK(+[](DesktopHost* h) { h->shake(); }), this);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), shakeButton);
    gtk_window_set_titlebar(GTK_WINDOW(window_), header);
    // gtk_window_close sends delete-event, which the handler at the end of build turns into
    // leaving gtk_main.
    g_signal_connect_swapped(closeButton, "clicked", G_CALLBACK(gtk_window_close), window_);

    canvas_ = gtk_drawing_area_new();
    // The first size request holds the chosen zoom; draw lowers it after the first frame so the
    // window can shrink.
    gtk_widget_set_size_request(canvas_, int(std::lround(screen_.size.width * zoom_)),
                                int(std::lround(screen_.size.height * zoom_)));
    gtk_widget_set_hexpand(canvas_, TRUE);
    gtk_widget_set_vexpand(canvas_, TRUE);
    // The drawing area gets button, motion, leave and touch events only when it asks for them.
    gtk_widget_add_events(canvas_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                       GDK_TOUCH_MASK);

    // Page widgets are placed on this fixed layer at pixel positions over the canvas; pass-through
    // sends input on the layer itself down to the canvas.
    webLayer_ = gtk_fixed_new();
    gtk_widget_set_halign(webLayer_, GTK_ALIGN_FILL);
    gtk_widget_set_valign(webLayer_, GTK_ALIGN_FILL);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), canvas_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), webLayer_);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), webLayer_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), overlay);

    g_signal_connect_swapped(canvas_, "draw",
                             G_CALLBACK(+[](DesktopHost* h, cairo_t* cr) { return h->draw(cr); }),
                             this);
    g_signal_connect_swapped(canvas_, "size-allocate",
                             G_CALLBACK(+[](DesktopHost* h) { h->layoutCanvas(); }), this);
    // A new scale factor changes the frame's pixel size, so the frame is marked stale and redrawn.
    g_signal_connect_swapped(canvas_, "notify::scale-factor", G_CALLBACK(+[](DesktopHost* h) {
                                 h->frameStale_ = true;
                                 h->requestFrame();
                             }),
                             this);
    g_signal_connect_swapped(
        canvas_, "button-press-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventButton* e) { return h->buttonPress(e); }), this);
    g_signal_connect_swapped(
        canvas_, "button-release-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventButton* e) { return h->buttonRelease(e); }), this);
    g_signal_connect_swapped(
        canvas_, "motion-notify-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventMotion* e) { return h->motion(e); }), this);
    g_signal_connect_swapped(
        canvas_, "leave-notify-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventCrossing* e) { return h->leave(e); }), this);
    // A broken grab while the mouse is down cancels that touch; FALSE lets other handlers see the
    // event.
    g_signal_connect_swapped(canvas_, "grab-broken-event", G_CALLBACK(+[](DesktopHost* h) {
                                 if (h->mouseDown_) h->endMouse(TouchPhase::Cancelled, {});
                                 return FALSE;
                             }),
                             this);
    g_signal_connect_swapped(
        canvas_, "touch-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventTouch* e) { return h->touch(e); }), this);
    g_signal_connect_swapped(
        window_, "key-press-event",
        G_CALLBACK(+[](DesktopHost* h, GdkEventKey* e) { return h->keyPress(e); }), this);
    g_signal_connect_swapped(window_, "window-state-event",
                             G_CALLBACK(+[](DesktopHost* h, GdkEventWindowState* e) {
                                 h->windowState(e);
                                 return FALSE;
                             }),
                             this);
    // Returning TRUE keeps GTK from destroying the window itself; run destroys it after gtk_main
    // returns and the app has been told.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[]() {
                         gtk_main_quit();
                         return TRUE;
                     }),
                     nullptr);
}

void DesktopHost::run(const ApplicationDelegateFactory& makeDelegate) {
    // The screen is configured before the delegate exists, so launch code sees the preset's size,
    // scale and idiom.
    Screen::main().configure(screen_.size, screen_.scale, idiomOf(screen_));

    RunLoop& loop = RunLoop::main();
    // The GTK thread becomes the loop's main thread; from here wake-ups go through GLib and layer
    // changes ask for frames.
    loop.adoptCurrentThreadAsMain();
    loop.setWakeupHandler(wakeMainLoop);
    Layer::setNeedsDisplayHandler([this] { requestFrame(); });
    // Only the vibrate sound is handled. vibrate touches host state and GTK, so calls from other
    // threads go through the main queue.
    setSystemSoundHandler([this](int soundId) {
        if (soundId != kSystemSoundVibrate) return;
        if (RunLoop::main().isMainThread()) {
            vibrate();
        } else {
            dispatch::main().async([this] { vibrate(); });
        }
    });
    GtkFixed* webLayer = GTK_FIXED(webLayer_);
    // The engine module is loaded on the first web view. webEngine returns null only after setting
    // webEngineError_, so the error can be read here.
    WebView::setBackendFactory([this, webLayer](WebView& view) -> std::unique_ptr<WebViewBackend> {
        if (const gtkhost::WebEngineModule* engine = webEngine()) return engine->make(view, webLayer);
        return std::make_unique<UnavailableWebViewBackend>(view, *webEngineError_);
    });

    Application& app = Application::shared();
    if (makeDelegate) app.setDelegate(makeDelegate());
    app.launch(options_.launchOptions);

    // Show, ask for the first frame, pump work the launch posted, then block until the window is
    // closed.
    gtk_widget_show_all(window_);
    requestFrame();
    wakeMainLoop();
    gtk_main();

    // Closed: the app hears it is leaving, then nothing more reaches GTK.
    app.cancelAllTouches();
    app.setApplicationState(ApplicationState::Background);
    app.terminate();
    loop.runPending();
    loop.setWakeupHandler(nullptr);
    Layer::setNeedsDisplayHandler(nullptr);
    setSystemSoundHandler(nullptr);
    WebView::setBackendFactory(nullptr);
    // Tick and timeout sources are removed so neither fires into this host after it is gone.
    if (tickId_) gtk_widget_remove_tick_callback(canvas_, tickId_);
    tickId_ = 0;
    if (gTimerSource) g_source_remove(gTimerSource);
    gTimerSource = 0;
    // The engine hears of the close before the window and its page widgets are destroyed.
    if (webEngine_) webEngine_->hostClosed();
    gtk_widget_destroy(window_);
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = nullptr;
}

// ---- Frames ----

void DesktopHost::requestFrame() {
    // Nothing to tick before build has made the canvas, or while a tick is already installed.
    if (tickId_ || !canvas_) return;
    tickId_ = gtk_widget_add_tick_callback(
        canvas_,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            // A false tick removes the callback; tick has already cleared tickId_ in that case.
            return static_cast<DesktopHost*>(data)->tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// Once per frame of the window's frame clock while anything changes or moves: lays out, places the
// page widgets and asks for the screen to be drawn. Answers whether to keep ticking.
bool DesktopHost::tick() {
    Application& app = Application::shared();
    app.layoutIfNeeded();
    // Requests made by layout are taken and dropped: this tick redraws anyway.
    Layer::takeNeedsDisplay();
    const double now = Clock::current().now();
    // A running vibration keeps the ticks going until it ends, like a layer animation.
    bool animating = jiggleUntil_ > now;
    for (const std::shared_ptr<Window>& w : app.windows()) {
        if (Layer::anythingAnimating(*w->layer(), now)) animating = true;
    }
    placeWebViews(now);
    // Placing the page widgets may change layers (a page's picture comes or goes): the next frame
    // draws that, and the frame requests those changes made are taken here so that later ones
    // are heard.
    if (Layer::takeNeedsDisplay()) animating = true;
    // Every tick marks the frame stale and queues a draw; damage tracking keeps the redraw to what
    // changed.
    frameStale_ = true;
    gtk_widget_queue_draw(canvas_);
    // Cleared before GTK removes the callback, so a later requestFrame can install a new one.
    if (!animating) tickId_ = 0;
    return animating;
}

void DesktopHost::layoutCanvas() {
    const int width = gtk_widget_get_allocated_width(canvas_);
    const int height = gtk_widget_get_allocated_height(canvas_);
    if (width <= 0 || height <= 0) return;
    // The largest zoom that fits the allocation, with offsets floored to whole pixels to centre
    // it. An 800×900 allocation for a 390×844 screen gives zoom ≈ 1.066, a 416-pixel-wide picture
    // and offsetX 192.
    const double zoom = std::min(width / screen_.size.width, height / screen_.size.height);
    const double offsetX = std::floor((width - screen_.size.width * zoom) / 2);
    const double offsetY = std::floor((height - screen_.size.height * zoom) / 2);
    // An unchanged layout needs nothing, unless no frame has been made yet.
    if (zoom == zoom_ && offsetX == offsetX_ && offsetY == offsetY_ && frame_) return;
    zoom_ = zoom;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    frameStale_ = true;
    requestFrame();
}

void DesktopHost::placeWebViews(double now) {
    const double jiggle = jiggleOffset(now);
    for (const WebViewPtr& view : WebView::allWebViews()) {
        auto* backend = dynamic_cast<gtkhost::PageView*>(view->backend());
        // Views without a GTK page backend have no widget to place.
        if (!backend) continue;
        std::optional<Rect> frame = view->visibleScreenFrame(now);
        // Not visible: the widget is hidden and reported as uncovered.
        if (!frame) {
            backend->place(std::nullopt);
            backend->setCovered(false);
            continue;
        }
        backend->setCovered(view->isCoveredOnScreen(now));
        // The jiggle shifts page widgets horizontally in step with the drawn frame.
        const double x0 = offsetX_ + jiggle + frame->origin.x * zoom_;
        const double y0 = offsetY_ + frame->origin.y * zoom_;
        const double x1 = x0 + frame->size.width * zoom_;
        const double y1 = y0 + frame->size.height * zoom_;
        GdkRectangle r;
        r.x = int(std::lround(x0));
        r.y = int(std::lround(y0));
        // Width and height come from rounded edges, so neighbouring views meet exactly: x0 = 10.4
        // and x1 = 30.8 give x 10, width 21.
        r.width = int(std::lround(x1)) - r.x;
        r.height = int(std::lround(y1)) - r.y;
        backend->place(r);
    }
}

double DesktopHost::jiggleOffset(double now) const {
    // Zero outside the vibration's window, and while none has run (both bounds -1).
    if (now >= jiggleUntil_ || now < jiggleStart_) return 0;
    const double t = now - jiggleStart_;
    // A sine of period 0.08 s fading linearly to zero at 0.4 s, in pixels scaled by the zoom: at t
    // = 0.02 it is 6 × zoom × 0.95.
    return kJiggleAmplitude * zoom_ * std::sin(2 * M_PI * t / kJigglePeriod) *
           (1 - t / kJiggleDuration);
}

void DesktopHost::renderFrame(int scaleFactor) {
    // Device pixels per point: 390 points at zoom 1.066 and scale factor 2 make an 831-pixel-wide
    // frame.
    const double scale = zoom_ * scaleFactor;
    const int width = std::max(1, int(std::lround(screen_.size.width * scale)));
    const int height = std::max(1, int(std::lround(screen_.size.height * scale)));
    // A new size means a new bitmap, and the damage is invalidated so the next update covers all
    // of it.
    if (!frame_ || cairo_image_surface_get_width(frame_) != width ||
        cairo_image_surface_get_height(frame_) != height) {
        if (frame_) cairo_surface_destroy(frame_);
        // A bitmap the X server can read as it is (shared memory where it has that): the window
        // shows it without a copy of the frame on each side.
        frame_ = gdk_window_create_similar_image_surface(gtk_widget_get_window(canvas_),
                                                         CAIRO_FORMAT_RGB24, width, height, 1);
        // Falls back to a plain image surface when the similar surface fails or isn't an image,
        // since pixels are read through the image API.
        if (!frame_ || cairo_surface_status(frame_) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_get_type(frame_) != CAIRO_SURFACE_TYPE_IMAGE) {
            if (frame_) cairo_surface_destroy(frame_);
            frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        }
        damage_.invalidate();
    }
    std::vector<LayerPtr> roots;
    for (const std::shared_ptr<Window>& w : Application::shared().windows())
        roots.push_back(w->layer());
    const double now = Clock::current().now();
    // The device-pixel rectangles that changed since the last render; empty means the frame is
    // already current.
    const std::vector<Rect> damaged = damage_.update(roots, AffineTransform::scale(scale, scale),
                                                     Size(width, height), now);
    if (damaged.empty()) return;
    cairo_surface_flush(frame_);  // the server is done reading the frame before
    cairo_t* cr = cairo_create(frame_);
    // Clipping to the damaged rectangles keeps the rest of the old frame; scaling afterwards lets
    // the windows draw in points.
    for (const Rect& r : damaged) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_scale(cr, scale, scale);
    {
        // The culling object lives only while the windows are rendered into this clipped frame.
        FrameDamage::Culling culling(damage_, frame_, damaged);
        // Black where no opaque layer covers the frame.
        Application::shared().renderWindows(cr, now, Color::black());
    }
    cairo_destroy(cr);
    // Flushed so the pixels are complete for the check and for the window.
    cairo_surface_flush(frame_);
    if (options_.checkDamage) checkDamage(scale, now);
}

// Renders the whole frame again with occlusion culling off and compares each pixel with the
// incrementally drawn frame. A pixel counts as missed when any colour byte differs by more than
// 16; the count and their bounding box are logged.
void DesktopHost::checkDamage(double scale, double time) {
    const int width = cairo_image_surface_get_width(frame_);
    const int height = cairo_image_surface_get_height(frame_);
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(whole);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    // Everything drawn, what opaque layers cover included: the check holds the culling too.
    setOcclusionCulling(false);
    Application::shared().renderWindows(cr, time);
    setOcclusionCulling(true);
    cairo_destroy(cr);
    cairo_surface_flush(whole);
    long missed = 0;
    // Starts as an empty box; misses at (3,5) and (7,9) give 3,5 5x5.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame_) +
                                                          y * cairo_image_surface_get_stride(frame_));
        const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(whole) +
                                                          y * cairo_image_surface_get_stride(whole));
        for (int x = 0; x < width; ++x) {
            // Antialiased edges cut by the clip come out a few units apart.
            int most = 0;
            // Shifts 0, 8 and 16 are the three colour bytes of RGB24; the top byte is ignored.
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(int((a[x] >> shift) & 255) - int((b[x] >> shift) & 255)));
            if (most <= 16) continue;
            ++missed;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    cairo_surface_destroy(whole);
    if (missed == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "desktop host: damage missed %ld pixels in %d,%d %dx%d", missed,
                  x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    logLine(line);
}

gboolean DesktopHost::draw(cairo_t* cr) {
    // At least 1, so the frame never has zero pixels per point.
    const int scaleFactor = std::max(1, gtk_widget_get_scale_factor(canvas_));
    // Redraws that come with no tick (an expose, say) only repaint the cached bitmap.
    if (frameStale_ || !frame_) {
        renderFrame(scaleFactor);
        frameStale_ = false;
    }
    // Black fills the letterbox bars around the screen.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_save(cr);
    // The offset is in widget units; scaling down by the scale factor maps each frame pixel onto
    // one device pixel.
    cairo_translate(cr, offsetX_ + jiggleOffset(Clock::current().now()), offsetY_);
    cairo_scale(cr, 1.0 / scaleFactor, 1.0 / scaleFactor);
    cairo_set_source_surface(cr, frame_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    event("frame");  // test scripts wait for frames instead of sleeping
    // "still" is written only with no tick installed and no timer due within kStillTimerGap.
    if (options_.logEvents && !tickId_ &&
        RunLoop::main().nextTimerDeadline() - Clock::current().now() > kStillTimerGap)
        event("still");  // nothing moves until something new happens: scripts may look now
    // The first drawn frame is logged once, then the size request drops to a quarter of the
    // screen's points.
    if (!shown_) {
        shown_ = true;
        firstFrameShown();
        // The window opened at the chosen zoom; from now on it may also be made smaller (the
        // screen is scaled to fit, with black bars where the shapes differ).
        gtk_widget_set_size_request(canvas_, int(std::ceil(screen_.size.width / 4)),
                                    int(std::ceil(screen_.size.height / 4)));
    }
    return TRUE;
}

void DesktopHost::firstFrameShown() {
    int x = 0, y = 0;
    // The screen's top-left in window coordinates; the window id is 0 when not on X11.
    gtk_widget_translate_coordinates(canvas_, window_, int(offsetX_), int(offsetY_), &x, &y);
    const unsigned long xid = x11WindowId(gtk_widget_get_window(window_));
    char line[256];
    std::snprintf(line, sizeof line, "shown window 0x%lx screen %s %gx%g at %d,%d zoom %g scale %d",
                  xid, screen_.name.c_str(), screen_.size.width * zoom_,
                  screen_.size.height * zoom_, x, y, zoom_, gtk_widget_get_scale_factor(canvas_));
    event(line);
}

const gtkhost::WebEngineModule* DesktopHost::webEngine() {
    // Loading is tried once: later calls return the module, or null once an error has been
    // recorded.
    if (webEngine_ || webEngineError_) return webEngine_;
    OptError error;
    webEngine_ = moduleEntryAs<const gtkhost::WebEngineModule>(gtkhost::kWebEngineModule,
                                                               gtkhost::kWebEngineModuleEntry, &error);
    if (!webEngine_) {
        // The loader's description when it gave one, else a fixed reason.
        webEngineError_ = error ? error->description : "no web engine";
        logLine("desktop host: " + *webEngineError_);
        return nullptr;
    }
    // Page load events go into the event log with the view's URL and title.
    webEngine_->setLoadObserver([this](WebView& view, const std::string& what) {
        event("web view " + what + " " + view.currentUrl() + " title \"" + view.title() + "\"");
    });
    return webEngine_;
}

// ---- Input ----

void DesktopHost::endMouse(TouchPhase phase, Point at) {
    mouseDown_ = false;
    Application::shared().handleTouch(kMouseTouchId, phase, at);
}

gboolean DesktopHost::buttonPress(GdkEventButton* e) {
    // Only single presses of the primary button count. Events GDK emulates from touches are left
    // to touch, so a finger isn't counted twice.
    if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(e))) return FALSE;
    // Consumed but ignored when a mouse touch is already down or the press is outside the screen
    // area.
    if (mouseDown_ || !insideScreen(e->x, e->y)) return TRUE;
    mouseDown_ = true;
    Application::shared().handleTouch(kMouseTouchId, TouchPhase::Began, toPoints(e->x, e->y));
    return TRUE;
}

gboolean DesktopHost::buttonRelease(GdkEventButton* e) {
    // A release with no touch down is passed on.
    if (e->button != GDK_BUTTON_PRIMARY || !mouseDown_) return FALSE;
    if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(e))) return FALSE;
    endMouse(TouchPhase::Ended, toPoints(e->x, e->y));
    return TRUE;
}

gboolean DesktopHost::motion(GdkEventMotion* e) {
    if (!mouseDown_) return FALSE;
    if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(e))) return FALSE;
    // Off the screen the finger is lifted there: outside the view it began on.
    if (!insideScreen(e->x, e->y)) {
        endMouse(TouchPhase::Ended, toPoints(e->x, e->y));
    } else {
        Application::shared().handleTouch(kMouseTouchId, TouchPhase::Moved, toPoints(e->x, e->y));
    }
    return TRUE;
}

gboolean DesktopHost::leave(GdkEventCrossing* e) {
    if (!mouseDown_) return FALSE;
    // A normal leave ends the touch only outside the screen area. Leaving for other reasons
    // cancels it, except an ungrab, which keeps it.
    if (e->mode == GDK_CROSSING_NORMAL) {
        if (!insideScreen(e->x, e->y)) endMouse(TouchPhase::Ended, toPoints(e->x, e->y));
    } else if (e->mode != GDK_CROSSING_UNGRAB) {
        endMouse(TouchPhase::Cancelled, toPoints(e->x, e->y));
    }
    return FALSE;
}

gboolean DesktopHost::touch(GdkEventTouch* e) {
    Application& app = Application::shared();
    const Point at = toPoints(e->x, e->y);
    GdkEventSequence* sequence = e->sequence;
    switch (e->type) {
        case GDK_TOUCH_BEGIN: {
            // A finger that starts outside the screen is never mapped, so its later events are
            // dropped.
            if (!insideScreen(e->x, e->y)) return TRUE;
            // Each finger gets a new id, never reused while the host runs.
            const int64_t id = nextFingerId_++;
            fingers_[sequence] = id;
            app.handleTouch(id, TouchPhase::Began, at);
            break;
        }
        case GDK_TOUCH_UPDATE: {
            auto it = fingers_.find(sequence);
            if (it == fingers_.end()) break;
            // A finger leaving the screen ends there and is forgotten, as the mouse does in
            // motion.
            if (!insideScreen(e->x, e->y)) {
                app.handleTouch(it->second, TouchPhase::Ended, at);
                fingers_.erase(it);
            } else {
                app.handleTouch(it->second, TouchPhase::Moved, at);
            }
            break;
        }
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL: {
            auto it = fingers_.find(sequence);
            if (it == fingers_.end()) break;
            app.handleTouch(it->second,
                            e->type == GDK_TOUCH_END ? TouchPhase::Ended : TouchPhase::Cancelled,
                            at);
            fingers_.erase(it);
            break;
        }
        default:
            break;
    }
    return TRUE;
}

gboolean DesktopHost::keyPress(GdkEventKey* e) {
    const bool control = (e->state & GDK_CONTROL_MASK) != 0;
    // Ctrl+S, with or without Shift, shakes; other keys pass on.
    if (control && (e->keyval == GDK_KEY_s || e->keyval == GDK_KEY_S)) {
        shake();
        return TRUE;
    }
    return FALSE;
}

void DesktopHost::shake() {
    // Logged once the app has had it: who it went to.
    Application& app = Application::shared();
    // Checked before sending, to word the log line by who received the shake.
    const bool first = Responder::firstResponder() != nullptr;
    const ResponderPtr to = app.sendShake();
    event(std::string("shake to ") +
          (!to ? "nobody" : first ? "the first responder" : "the key window"));
}

void DesktopHost::vibrate() {
    event("vibrate");
    // A vibration during another restarts the jiggle; requestFrame keeps ticks coming until it
    // ends.
    jiggleStart_ = Clock::current().now();
    jiggleUntil_ = jiggleStart_ + kJiggleDuration;
    requestFrame();
}

void DesktopHost::windowState(GdkEventWindowState* e) {
    // Only changes to the iconified flag count, and a repeat of the same state is ignored.
    if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return;
    const bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified == iconified_) return;
    iconified_ = iconified;
    Application::shared().setApplicationState(iconified ? ApplicationState::Background
                                                        : ApplicationState::Active);
}

bool displayAvailable() {
    // Initialises GTK without arguments; false when no display can be opened.
    return gtk_init_check(nullptr, nullptr);
}

int runHost(const DesktopHostOptions& given, const ApplicationDelegateFactory& makeDelegate) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "No display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        return 1;
    }
    DesktopHostOptions options = given;
    // An environment flag counts when set, non-empty and not "0".
    if (const char* events = std::getenv(kHostEventsVariable);
        events && *events && std::strcmp(events, "0") != 0) {
        options.logEvents = true;
    }
    if (const char* check = std::getenv(kCheckDamageVariable);
        check && *check && std::strcmp(check, "0") != 0) {
        options.checkDamage = true;
    }
    // The JSON object's keys are merged over the given launch options, replacing keys of the same
    // name; anything that isn't an object is ignored with a warning.
    if (const char* launch = std::getenv(kLaunchOptionsVariable); launch && *launch) {
        Json extra = Json::parse(launch, nullptr, false);
        if (!extra.is_object()) {
            std::fprintf(stderr, "%s is not a JSON object; ignored\n", kLaunchOptionsVariable);
        } else {
            if (!options.launchOptions.is_object()) options.launchOptions = Json::object();
            for (auto& [key, value] : extra.items()) options.launchOptions[key] = value;
        }
    }
    // build before run; returns once the window has been closed and torn down.
    DesktopHost host(options);
    host.build();
    host.run(makeDelegate);
    return 0;
}

}  // namespace

}  // namespace kit

// Exported C entry point for loading this host as a module; it returns one static table holding
// the display check and runHost.
extern "C" __attribute__((visibility("default"))) const kit::DesktopHostModule*
partygame_desktop_host() {
    static const kit::DesktopHostModule module{&kit::displayAvailable, &kit::runHost};
    return &module;
}

// X11's headers define macros (None, Bool, Status) that clash with ordinary names: included last.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace kit {

unsigned long x11WindowId(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    // Only a GDK window on X11 has an id; anything else, or a build without X11, gives 0.
    if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_window_get_xid(window);
#endif
    (void)window;
    return 0;
}

}  // namespace kit
