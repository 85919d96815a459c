// The desktop backend of kit::WebView: a WebKitGTK view kept in a layer above the drawn screen.
//
// - Every page view shares one ephemeral web context (nothing is written to disk).
// - Only http and https pages are shown: navigations to other schemes (links, redirects, new
//   windows) are dropped, never handed to other programs; downloads and the context menu are off.
//   Links that would open a new window open in the same view.
// - Cookies: before each load the shared kit::CookieJar is copied into WebKit's cookie store
//   (replacing what was there); cookies that pages set or delete come back into the jar.
// - The engine loads GET requests: the request's headers are sent, its method and body are not.
//
// It lives in the web engine module ("webview", kit/foundation/module.h), which the desktop host
// loads when the first web view is made: the engine's libraries are not loaded before. The host
// sees it only through PageView and WebEngineModule below.
//
// Used only by the desktop host, on the GTK main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/web_view.h"

namespace kit::gtkhost {

// A web view's page as the desktop host places it.
class PageView : public WebViewBackend {
  public:
    // Puts the page widget at a rectangle of the layer (logical pixels), or hides it.
    virtual void place(const std::optional<GdkRectangle>& rect) = 0;
    // While something of the drawn screen lies over the web view, the widget (which would hide
    // it) is replaced by a picture of the page in the view's layer.
    virtual void setCovered(bool covered) = 0;
};

// What the web engine module offers: its entry kWebEngineModuleEntry returns a pointer to one.
struct WebEngineModule {
    // A page view for the web view; its widget goes into `layer` (hidden until placed).
    std::unique_ptr<PageView> (*make)(WebView& view, GtkFixed* layer);
    // GtkWebViewBackend::hostClosed and setLoadObserver.
    void (*hostClosed)();
    void (*setLoadObserver)(std::function<void(WebView&, const std::string& event)> observer);
};
inline constexpr const char* kWebEngineModule = "webview";
inline constexpr const char* kWebEngineModuleEntry = "partygame_web_engine";

class GtkWebViewBackend : public PageView {
  public:
    // The page widget goes into `layer` (hidden until placed).
    GtkWebViewBackend(WebView& view, GtkFixed* layer);
    ~GtkWebViewBackend() override;

    void load(const UrlRequest& request) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void setAllowsInlineMediaPlayback(bool allows) override;

    void place(const std::optional<GdkRectangle>& rect) override;
    void setCovered(bool covered) override;
    GtkWidget* widget() const { return widget_; }
    WebView& view() const { return view_; }

    // Called by the host when GTK goes away: later destructors leave the widgets alone.
    static void hostClosed();
    // Called with every finished or failed load and every new title (for the host's event log):
    // "finished", "failed: <reason>" or "title".
    static void setLoadObserver(std::function<void(WebView&, const std::string& event)> observer);

  private:
    struct Signals;
    WebView& view_;
    GtkWidget* widget_ = nullptr;  // a WebKitWebView, referenced
    std::shared_ptr<bool> alive_;  // false once this backend is gone (for pending call-backs)
    void updateVisibility();

    std::optional<GdkRectangle> placed_;
    bool covered_ = false;
    bool snapshotShown_ = false;    // the picture stands in for the widget
    uint64_t coverGeneration_ = 0;  // of the latest change of covered_
    bool failed_ = false;           // the current load failed (no finish report follows)
    uint64_t loadGeneration_ = 0;   // loads waiting for the cookie copy run only if still latest
};

}  // namespace kit::gtkhost
