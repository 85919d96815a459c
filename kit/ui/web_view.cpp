/*
 * Connects a view to a web backend and passes the backend's reports on to the view's delegate.
 * Each view gets its backend from a process-wide factory; when there is no factory, or it yields
 * nothing, the view uses a RecordingWebViewBackend. Loads of addresses other than http and https
 * never reach the backend and fail asynchronously. Backends report through the backend* methods,
 * which update the view's loading, URL, title, progress and history state and tell the delegate
 * only of real changes. The recording backend plays page loads on the main queue and numbers each
 * start, so that replies for a replaced load are dropped.
 */
#include "kit/ui/web_view.h"

#include <algorithm>
#include <cctype>

#include "kit/foundation/runloop.h"
#include "kit/foundation/url_error.h"
#include "kit/ui/application.h"
#include "kit/ui/window.h"

namespace kit {

namespace {

// Empty until setBackendFactory is called, so views built before that get the recording backend.
WebView::BackendFactory& backendFactory() {
    static WebView::BackendFactory factory;
    return factory;
}

// Raw pointers: each constructor adds its view and each destructor removes it.
std::vector<WebView*>& liveWebViews() {
    static std::vector<WebView*> views;
    return views;
}

// Shared by every recording backend, unlike each backend's own loads_.
std::vector<UrlRequest>& recordedLoads() {
    static std::vector<UrlRequest> loads;
    return loads;
}

// backendDidFailLoad uses this to end a load without telling the delegate.
bool isCancellation(const Error& error) {
    return error.domain == kUrlErrorDomain && error.code == kUrlErrorCancelled;
}

}  // namespace

bool isWebUrl(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow, and no white space or control characters anywhere.
    const size_t hostStart = colon + 3;
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // rfind makes the last '@' end the user part, so only what follows it counts as the host.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    if (authority.empty() || authority[0] == ':') return false;
    // The whole address is checked, not just the host. Bytes at or above 0x80 pass, because they
    // are compared as unsigned.
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// ---- WebView ----

void WebView::setBackendFactory(BackendFactory factory) {
    // Only views constructed afterwards use the new factory; existing views keep their backends.
    backendFactory() = std::move(factory);
}

WebViewPtr WebView::make(const Rect& frame) {
    return kit::make<WebView>(frame);
}

WebView::WebView(MakeKey key, const Rect& frame) : View(key, frame) {
    setBackgroundColor(Color::white());
    // A factory may return null, in which case the next line falls back. backend_ is therefore
    // never null after construction, which the other methods rely on when they call it unchecked.
    if (backendFactory()) backend_ = backendFactory()(*this);
    if (!backend_) backend_ = std::make_unique<RecordingWebViewBackend>(*this);
    liveWebViews().push_back(this);
}

WebView::~WebView() {
    std::vector<WebView*>& live = liveWebViews();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    backend_.reset();
}

// A view whose last owner is gone can still be listed until its destructor finishes. Its weak
// pointer has already expired, so lock fails and the view is skipped.
std::vector<WebViewPtr> WebView::allWebViews() {
    std::vector<WebViewPtr> out;
    for (WebView* view : liveWebViews()) {
        if (std::shared_ptr<Responder> strong = view->weak_from_this().lock()) {
            out.push_back(std::static_pointer_cast<WebView>(strong));
        }
    }
    return out;
}

void WebView::loadRequest(const UrlRequest& request) {
    // The request is stored even when the address is refused below.
    request_ = request;
    // A refused address produces no didStartLoad, only an asynchronous didFailLoad with
    // kUrlErrorBadUrl. If the view is gone by then, the weak pointer drops the report.
    if (!isWebUrl(request.url)) {
        std::weak_ptr<View> weak = self();
        const std::string url = request.url;
        dispatch::main().async([weak, url] {
            auto view = std::static_pointer_cast<WebView>(weak.lock());
            if (!view) return;
            if (std::shared_ptr<WebViewDelegate> d = view->delegate()) {
                d->didFailLoad(*view, Error(kUrlErrorDomain, kUrlErrorBadUrl, Json{{"url", url}},
                                            "only http and https addresses are loaded"));
            }
        });
        return;
    }
    backend_->load(request);
}

void WebView::stopLoading() {
    backend_->stopLoading();
}

void WebView::reload() {
    backend_->reload();
}

void WebView::goBack() {
    // Only after the backend's last history report allowed it.
    if (canGoBack_) backend_->goBack();
}

void WebView::goForward() {
    if (canGoForward_) backend_->goForward();
}

void WebView::setAllowsInlineMediaPlayback(bool allows) {
    // Kept on the view as well as passed to the backend.
    allowsInlineMedia_ = allows;
    backend_->setAllowsInlineMediaPlayback(allows);
}

namespace {

// The view's bounds on screen (presentation values at `time`), or none when it or an ancestor is
// hidden or (nearly) transparent.
std::optional<Rect> shownScreenRect(const View& view, double time) {
    // The bounds come from the view's own presentation layer. Every layer from the view up to the
    // root is checked at the same time value, and its transform is concatenated child first. An
    // opacity of 0.005 anywhere on that path counts as not shown.
    std::shared_ptr<const Layer> own = view.layer()->presentationLayer(time);
    const Rect bounds = own->bounds();
    AffineTransform toScreen;
    for (LayerPtr l = view.layer(); l; l = l->superlayer()) {
        std::shared_ptr<const Layer> p = l->presentationLayer(time);
        if (p->isHidden() || p->opacity() < 0.01) return std::nullopt;
        toScreen = toScreen.concat(p->transformToSuperlayer());
    }
    return toScreen.apply(bounds);
}

}  // namespace

std::optional<Rect> WebView::visibleScreenFrame(double time) const {
    const std::shared_ptr<Window> win = window();
    if (!win) return std::nullopt;
    const std::vector<std::shared_ptr<Window>> shown = Application::shared().windows();
    // A window that the application does not list is treated as not on screen.
    if (std::find(shown.begin(), shown.end(), win) == shown.end()) return std::nullopt;
    return shownScreenRect(*this, time);
}

bool WebView::isCoveredOnScreen(double time) const {
    const std::optional<Rect> frame = visibleScreenFrame(time);
    if (!frame) return false;
    auto covers = [&](const ViewPtr& above) {
        std::optional<Rect> r = shownScreenRect(*above, time);
        return r && r->intersects(*frame);
    };
    // Views above this one or above one of its ancestors, up to the window.
    std::shared_ptr<const View> child = self();
    // At each level, the siblings after `child` are drawn above it. A child that is missing from
    // its parent's subviews skips that level.
    for (ViewPtr parent = superview(); parent; child = parent, parent = parent->superview()) {
        const std::vector<ViewPtr>& siblings = parent->subviews();
        auto it = std::find(siblings.begin(), siblings.end(), child);
        if (it == siblings.end()) continue;
        for (++it; it != siblings.end(); ++it) {
            if (covers(*it)) return true;
        }
    }
    // Windows above its window.
    const std::shared_ptr<Window> win = window();
    const std::vector<std::shared_ptr<Window>> shown = Application::shared().windows();
    // win is found here, because visibleScreenFrame above already required it.
    auto it = std::find(shown.begin(), shown.end(), win);
    for (++it; it != shown.end(); ++it) {
        if (covers(*it)) return true;
    }
    return false;
}

// ---- Reports from the backend ----

bool WebView::backendShouldStartLoad(const UrlRequest& request, WebNavigationType type) {
    // Other schemes are refused before the delegate is asked. Without a delegate, every web
    // address starts.
    if (!isWebUrl(request.url)) return false;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) {
        return d->shouldStartLoad(*this, request, type);
    }
    return true;
}

void WebView::backendDidStartLoad(const std::string& url) {
    // Holds the view alive while a delegate callback might drop its last owner.
    const WebViewPtr keep = std::static_pointer_cast<WebView>(self());
    loading_ = true;
    currentUrl_ = url;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->didStartLoad(*this);
}

void WebView::backendDidCommitLoad(const std::string& url) {
    // Commit changes only the URL and tells the delegate nothing.
    currentUrl_ = url;
}

void WebView::backendDidFinishLoad() {
    const WebViewPtr keep = std::static_pointer_cast<WebView>(self());
    loading_ = false;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->didFinishLoad(*this);
}

void WebView::backendDidFailLoad(const Error& error) {
    const WebViewPtr keep = std::static_pointer_cast<WebView>(self());
    loading_ = false;
    // A cancellation still ends the load, but stays silent.
    if (isCancellation(error)) return;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->didFailLoad(*this, error);
}

void WebView::backendTitleChanged(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->titleDidChange(*this);
}

void WebView::backendProgressChanged(double progress) {
    // For example, 1.3 becomes 1.0, and if progress is already 1.0 the delegate hears nothing.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == progress_) return;
    progress_ = progress;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->progressDidChange(*this);
}

void WebView::backendHistoryChanged(bool canGoBack, bool canGoForward) {
    if (canGoBack == canGoBack_ && canGoForward == canGoForward_) return;
    canGoBack_ = canGoBack;
    canGoForward_ = canGoForward;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) d->historyDidChange(*this);
}

// ---- Without a web engine ----

UnavailableWebViewBackend::UnavailableWebViewBackend(WebView& view, std::string reason)
    : view_(view), reason_(std::move(reason)) {}

// Every load fails on a later pass of the main queue. It fails after the view has agreed to start
// it and has reported the start, with the reason in the error text.
void UnavailableWebViewBackend::load(const UrlRequest& request) {
    last_ = request;
    std::weak_ptr<Responder> weak = view_.weak_from_this();
    dispatch::main().async([weak, request, reason = reason_] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (!view || !view->backendShouldStartLoad(request, WebNavigationType::Other)) return;
        view->backendDidStartLoad(request.url);
        view->backendDidFailLoad(Error(kUrlErrorDomain, kUrlErrorUnknown,
                                       Json{{"url", request.url}},
                                       "pages can't be shown: " + reason));
    });
}

void UnavailableWebViewBackend::reload() {
    if (last_) load(*last_);
}

// ---- The recording stand-in ----

RecordingWebViewBackend::RecordingWebViewBackend(WebView& view) : view_(view) {}

// Returns a copy of the shared record.
std::vector<UrlRequest> RecordingWebViewBackend::allLoads() {
    return recordedLoads();
}

void RecordingWebViewBackend::resetAllLoads() {
    recordedLoads().clear();
}

void RecordingWebViewBackend::load(const UrlRequest& request) {
    loads_.push_back(request);
    recordedLoads().push_back(request);
    start(request, WebNavigationType::Other, true);
}

void RecordingWebViewBackend::start(const UrlRequest& request, WebNavigationType type,
                                    bool addToHistory) {
    // A load under way is replaced, silently, like a page that is left.
    pending_ = request;
    // Each start bumps generation_. Blocks queued for earlier starts, finishes or failures then
    // see a newer number and do nothing.
    const uint64_t generation = ++generation_;
    std::weak_ptr<Responder> weak = view_.weak_from_this();
    dispatch::main().async([this, weak, request, type, addToHistory, generation] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (!view || generation != generation_) return;
        if (!view->backendShouldStartLoad(request, type)) {
            // With nothing pending, later finishLoad and failLoad calls do nothing.
            pending_.reset();
            return;
        }
        if (addToHistory) {
            // This drops the forward entries. For example, with history [a,b,c] at index 0, a new
            // load gives [a,d] at index 1. The empty check keeps resize(1) from inserting an empty
            // address.
            if (!history_.empty()) history_.resize(historyIndex_ + 1);
            history_.push_back(request.url);
            historyIndex_ = history_.size() - 1;
        }
        // Marks this generation as reported started; finishes and failures need this to be
        // delivered.
        started_ = generation;
        view->backendDidStartLoad(request.url);
        view->backendProgressChanged(0.1);
        // Back is possible past the first entry, and forward is possible before the last.
        view->backendHistoryChanged(historyIndex_ > 0, historyIndex_ + 1 < history_.size());
    });
}

void RecordingWebViewBackend::finishLoad(const std::string& title) {
    // pending_ is cleared at once, so a second finish or failure for the same load is ignored.
    if (!pending_) return;
    pending_.reset();
    const uint64_t generation = generation_;
    std::weak_ptr<Responder> weak = view_.weak_from_this();
    dispatch::main().async([this, weak, title, generation] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        // Delivered only if the start of this same generation has already been reported and no
        // newer start has begun.
        if (!view || started_ != generation || generation != generation_) return;
        view->backendTitleChanged(title);
        view->backendProgressChanged(1);
        view->backendDidFinishLoad();
    });
}

void RecordingWebViewBackend::failLoad(const Error& error) {
    if (!pending_) return;
    pending_.reset();
    const uint64_t generation = generation_;
    std::weak_ptr<Responder> weak = view_.weak_from_this();
    dispatch::main().async([this, weak, error, generation] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (!view || started_ != generation || generation != generation_) return;
        view->backendDidFailLoad(error);
    });
}

void RecordingWebViewBackend::stopLoading() {
    // Counted even when nothing is loading.
    ++stops_;
    if (!pending_) return;
    // Turned into a cancellation, which the view absorbs without a delegate call.
    failLoad(Error(kUrlErrorDomain, kUrlErrorCancelled, nullptr, "stopped"));
}

void RecordingWebViewBackend::reload() {
    if (history_.empty()) return;
    // Reloads the current entry without adding it to the history.
    start(UrlRequest::get(history_[historyIndex_]), WebNavigationType::Reload, false);
}

void RecordingWebViewBackend::goBack() {
    if (historyIndex_ == 0 || history_.empty()) return;
    --historyIndex_;
    start(UrlRequest::get(history_[historyIndex_]), WebNavigationType::BackForward, false);
}

void RecordingWebViewBackend::goForward() {
    if (historyIndex_ + 1 >= history_.size()) return;
    ++historyIndex_;
    start(UrlRequest::get(history_[historyIndex_]), WebNavigationType::BackForward, false);
}

void RecordingWebViewBackend::followLink(const std::string& url) {
    // Links to other schemes never reach the delegate, let alone another program.
    if (!isWebUrl(url)) return;
    // Added to the history like a direct load, but reported to the delegate as a clicked link.
    start(UrlRequest::get(url), WebNavigationType::LinkClicked, true);
}

}  // namespace kit
