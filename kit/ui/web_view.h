// Web views: a view that shows web pages. The page itself is drawn by a backend that the host
// chooses: the desktop host puts a real browser engine over the canvas at the view's place on
// screen; everywhere else (tests, headless runs) a recording stand-in keeps the requests it is
// given and finishes a load only when told to.
//
// Only http and https addresses are loaded. A request for any other scheme (or text that is not an
// address) is refused: nothing is loaded and the delegate is told didFailLoad with kUrlErrorBadUrl
// in kUrlErrorDomain. Links to other schemes inside pages are dropped by the backend.
//
// What the delegate is told comes on the main run loop, never from inside the call that caused it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/error.h"
#include "kit/ui/view.h"

namespace kit {

class WebView;
using WebViewPtr = std::shared_ptr<WebView>;

// A request for a page: a plain GET unless told otherwise.
struct UrlRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;

    static UrlRequest get(std::string url) {
        UrlRequest request;
        request.url = std::move(url);
        return request;
    }
    friend bool operator==(const UrlRequest&, const UrlRequest&) = default;
};

// Whether the text is an http or https address with a host (the scheme in any case).
bool isWebUrl(const std::string& url);

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

// What a web view tells; every method has a default.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    // Asked before a page of the main frame is loaded (a request of the app, a link, a form, a
    // page's redirect); false drops it. Never asked for refused schemes.
    virtual bool shouldStartLoad(WebView&, const UrlRequest&, WebNavigationType) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    // A load that failed or was refused. Stopping a load on purpose is not a failure.
    virtual void didFailLoad(WebView&, const Error&) {}
    // The page's title, the load's progress (0 to 1), or whether going back or forward is possible
    // changed.
    virtual void titleDidChange(WebView&) {}
    virtual void progressDidChange(WebView&) {}
    virtual void historyDidChange(WebView&) {}
};

// The engine behind a web view, owned by the view. The view calls it; it reports back through
// the view's backend...() methods, on the main thread and from the run loop (never from inside a
// call of the view).
class WebViewBackend {
  public:
    virtual ~WebViewBackend() = default;
    // Only called with http/https requests that the delegate allowed.
    virtual void load(const UrlRequest& request) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void setAllowsInlineMediaPlayback(bool /*allows*/) {}
};

class WebView : public View {
  public:
    // Makes the backend of a new web view. The host sets it before the app starts; without one a
    // RecordingWebViewBackend is made.
    using BackendFactory = std::function<std::unique_ptr<WebViewBackend>(WebView&)>;
    static void setBackendFactory(BackendFactory factory);

    static WebViewPtr make(const Rect& frame = {});
    explicit WebView(MakeKey key, const Rect& frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }

    // Loads the page (see the top of this file for refused addresses).
    void loadRequest(const UrlRequest& request);
    // The last request given to loadRequest (refused ones included); none before the first.
    const std::optional<UrlRequest>& request() const { return request_; }
    // The address of the page shown or being loaded (after redirects and links); empty before the
    // first load.
    const std::string& currentUrl() const { return currentUrl_; }

    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    bool isLoading() const { return loading_; }
    // The page's title; empty while there is none.
    const std::string& title() const { return title_; }
    // How far the current load has come, 0 to 1.
    double estimatedProgress() const { return progress_; }

    // Whether media plays inside the page rather than full screen (false by default). On the
    // desktop media always plays inside the page; the flag is handed to the backend.
    bool allowsInlineMediaPlayback() const { return allowsInlineMedia_; }
    void setAllowsInlineMediaPlayback(bool allows);

    WebViewBackend* backend() const { return backend_.get(); }

    // Where the view is on screen now, in screen points (animations applied): none when it is
    // not in a visible window, or it or an ancestor is hidden or (nearly) transparent. Hosts with
    // a native page widget place it here.
    std::optional<Rect> visibleScreenFrame(double time) const;
    // Whether something is drawn over part of the view: a shown view above it (a later sibling of
    // it or of an ancestor) or a shown window above its window overlaps it on screen. A host whose
    // page widget lies over the drawn screen shows a picture of the page meanwhile, so that what
    // lies above stays visible.
    bool isCoveredOnScreen(double time) const;
    // Every web view alive, oldest first.
    static std::vector<WebViewPtr> allWebViews();

    // ---- Reports from the backend (main thread) ----
    // A page of the main frame is about to load: asks the delegate; false drops it.
    bool backendShouldStartLoad(const UrlRequest& request, WebNavigationType type);
    void backendDidStartLoad(const std::string& url);
    void backendDidCommitLoad(const std::string& url);
    void backendDidFinishLoad();
    void backendDidFailLoad(const Error& error);
    void backendTitleChanged(const std::string& title);
    void backendProgressChanged(double progress);
    void backendHistoryChanged(bool canGoBack, bool canGoForward);

  private:
    std::weak_ptr<WebViewDelegate> delegate_;
    std::unique_ptr<WebViewBackend> backend_;
    std::optional<UrlRequest> request_;
    std::string currentUrl_;
    std::string title_;
    double progress_ = 0;
    bool loading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    bool allowsInlineMedia_ = false;
};

// The backend of a host whose web engine could not be had (its module is missing or broken): each
// load starts and then fails with kUrlErrorUnknown in kUrlErrorDomain, the error's description
// naming the reason, as a page that can't be reached would. Nothing is drawn.
class UnavailableWebViewBackend : public WebViewBackend {
  public:
    UnavailableWebViewBackend(WebView& view, std::string reason);

    void load(const UrlRequest& request) override;
    void stopLoading() override {}
    void reload() override;
    void goBack() override {}
    void goForward() override {}

  private:
    WebView& view_;  // the view owns this backend
    std::string reason_;
    std::optional<UrlRequest> last_;
};

// The stand-in backend: keeps every request it is asked to load and does nothing more until a
// test (or a scripted run) says how the load ends.
class RecordingWebViewBackend : public WebViewBackend {
  public:
    explicit RecordingWebViewBackend(WebView& view);

    void load(const UrlRequest& request) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void setAllowsInlineMediaPlayback(bool allows) override { inlineMedia_ = allows; }

    // The requests loaded by this backend, oldest first.
    const std::vector<UrlRequest>& loads() const { return loads_; }
    // The page being loaded (the last request, or the page gone back or forward to).
    std::optional<UrlRequest> pendingLoad() const { return pending_; }
    bool inlineMediaPlayback() const { return inlineMedia_; }
    int stopCount() const { return stops_; }

    // Ends the pending load: the page's title becomes `title`, progress 1, didFinishLoad. Does
    // nothing when no load is pending.
    void finishLoad(const std::string& title = {});
    // Ends the pending load with an error (didFailLoad).
    void failLoad(const Error& error);
    // A link in the page to `url` is followed as if clicked (asking the delegate first; other
    // schemes are dropped).
    void followLink(const std::string& url);

    // Every request loaded by any recording backend since the last reset, oldest first.
    static std::vector<UrlRequest> allLoads();
    static void resetAllLoads();

  private:
    void start(const UrlRequest& request, WebNavigationType type, bool addToHistory);

    WebView& view_;  // the view owns this backend
    std::vector<UrlRequest> loads_;
    std::optional<UrlRequest> pending_;
    std::vector<std::string> history_;
    size_t historyIndex_ = 0;
    bool inlineMedia_ = false;
    int stops_ = 0;
    uint64_t generation_ = 0;  // of the latest load asked for
    uint64_t started_ = 0;     // of the latest load the delegate let start
};

}  // namespace kit
