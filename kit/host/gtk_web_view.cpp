/*
 * Puts a real WebKitGTK page where the app's WebView is. GtkWebViewBackend owns the widget, places
 * it in a GtkFixed layer and hands loads to it, and relays WebKit's signals to the WebView's
 * backend methods. Each report is posted to the kit main run loop and dropped once the backend's
 * alive_ token is gone. All views share one ephemeral web context, whose cookies CookieBridge
 * copies from the shared CookieJar before each load and merges back when pages change them. Web
 * navigations wait for the WebView's answer on the run loop. partygame_web_engine exports the
 * factory and the hostClosed and load-observer hooks to the host.
 */
#include "kit/host/gtk_web_view.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "kit/foundation/runloop.h"
#include "kit/foundation/shared_instance.h"
#include "kit/net/cookie_jar.h"
#include "kit/foundation/url_error.h"

namespace kit::gtkhost {

namespace {

// Set by hostClosed once GTK is torn down; from then on every backend's destructor skips all GTK
// calls.
bool gHostClosed = false;
// Told of finished loads, failures other than cancels, and real title changes, with the event's
// text; cleared by hostClosed.
std::function<void(WebView&, const std::string&)> gLoadObserver;

// Connected on the shared context, so it catches downloads from every web view.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // Pages never save files on the player's disk.
    webkit_download_cancel(download);
}

// Made on first use and never released, so every web view shares one cookie store and cache. The
// ephemeral data manager keeps website data off disk. The context holds its own reference to the
// manager, so the local one is dropped.
WebKitWebContext* sharedContext() {
    static WebKitWebContext* context = [] {
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        WebKitWebContext* c = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        g_signal_connect(c, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
        return c;
    }();
    return context;
}

// ---- Cookies between the shared jar and WebKit ----

using CookieKey = std::tuple<std::string, std::string, std::string>;  // name, domain, path

// Identity of a cookie when merging: two cookies with the same name, domain and path are the same
// cookie, whatever their values.
CookieKey keyOf(const Cookie& c) {
    return {c.name, c.domain, c.path};
}

SoupCookie* toSoup(const Cookie& c) {
    SoupCookie* s = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(),
                                    c.path.empty() ? "/" : c.path.c_str(), -1);
    if (c.expires) {
        GDateTime* when = g_date_time_new_from_unix_utc(int64_t(*c.expires));
        if (when) {
            soup_cookie_set_expires(s, when);
            g_date_time_unref(when);
        }
    }
    soup_cookie_set_secure(s, c.secure);
    soup_cookie_set_http_only(s, c.httpOnly);
    return s;
}

// The reverse of toSoup: a missing or empty path becomes "/" as toSoup does, and a cookie with no
// expiry leaves expires unset.
Cookie fromSoup(SoupCookie* s) {
    Cookie c;
    c.name = soup_cookie_get_name(s);
    c.value = soup_cookie_get_value(s);
    c.domain = soup_cookie_get_domain(s);
    const char* path = soup_cookie_get_path(s);
    c.path = path && *path ? path : "/";
    if (GDateTime* when = soup_cookie_get_expires(s)) c.expires = double(g_date_time_to_unix(when));
    c.secure = soup_cookie_get_secure(s);
    c.httpOnly = soup_cookie_get_http_only(s);
    return c;
}

// Copies the jar into WebKit before a load and takes what pages change back into the jar. WebKit's
// store is replaced as a whole, so cookies the app removed from the jar are gone from pages too.
class CookieBridge {
  public:
    // Made on first use by kit::SharedInstance with its keep policy. The constructor registers
    // `this` as signal data, so WebKit's cookie changes reach this one instance.
    static CookieBridge& shared() {
        static constexpr kit::SharedInstance<CookieBridge> shared{
            [] { return std::shared_ptr<CookieBridge>(new CookieBridge()); },
            &kit::SharedInstance<CookieBridge>::keep};
        return *shared.get();
    }

    // Copies the jar into WebKit, then runs `done` (on the GTK main loop).
    void syncThen(std::function<void()> done) {
        // A copy is under way and may have read the jar before this load's cookies were set, so
        // the load waits for a further copy. All loads asked for meanwhile share that one copy.
        if (syncing_) {
            nextWaiters_.push_back(std::move(done));
            return;
        }
        waiters_.push_back(std::move(done));
        startSync();
    }

  private:
    // Works on the shared context's store, so all web views see the same cookies. Third-party
    // cookies are refused. Cookies that pages set arrive through onChanged.
    CookieBridge() {
        data_ = webkit_web_context_get_website_data_manager(sharedContext());
        manager_ = webkit_website_data_manager_get_cookie_manager(data_);
        webkit_cookie_manager_set_accept_policy(manager_,
                                                WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
        g_signal_connect(manager_, "changed", G_CALLBACK(&CookieBridge::onChanged), this);
    }

    // Each copy bumps generation_, so a read of WebKit's cookies begun before it is dropped when
    // it arrives. Cookies without a name or domain are not handed to WebKit. seen_ becomes the jar
    // as copied, which is the baseline merge compares against. The list and its cookies are freed
    // as soon as the replace call returns.
    void startSync() {
        syncing_ = true;
        ++generation_;
        const std::vector<Cookie> cookies = CookieJar::shared().allCookies();
        GList* list = nullptr;
        for (const Cookie& c : cookies) {
            if (c.name.empty() || c.domain.empty()) continue;
            list = g_list_prepend(list, toSoup(c));
        }
        // Prepending and then reversing keeps the jar's order without walking the list on every
        // append.
        list = g_list_reverse(list);
        seen_.clear();
        for (const Cookie& c : cookies) seen_.push_back(c);
        if (!list) {
            // Replacing takes at least one cookie; an empty jar empties WebKit's store.
            webkit_website_data_manager_clear(data_, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
                                              &CookieBridge::onCleared, this);
            return;
        }
        webkit_cookie_manager_replace_cookies(manager_, list, nullptr, &CookieBridge::onReplaced,
                                              this);
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    }

    // A failed clear is ignored just like a failed replace. copied() runs either way, so waiting
    // loads are never left stuck.
    static void onCleared(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 &error);
        if (error) g_error_free(error);
        static_cast<CookieBridge*>(data)->copied();
    }

    static void onReplaced(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        webkit_cookie_manager_replace_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
        if (error) g_error_free(error);  // the pages then see fewer cookies; the load goes on
        static_cast<CookieBridge*>(data)->copied();
    }

    // The copy into WebKit is done: the loads waiting for it go ahead.
    void copied() {
        // Cleared before the waiters run, so their loads see no copy under way.
        syncing_ = false;
        std::vector<std::function<void()>> waiters;
        // Taken out first, so waiters_ is empty and ready for the next copy.
        waiters.swap(waiters_);
        for (auto& w : waiters) w();
        if (!nextWaiters_.empty()) {
            // Loads asked for during the copy may need cookies set since it began.
            waiters_.swap(nextWaiters_);
            startSync();
            return;
        }
        // Pages changed cookies during the copy, and onChanged held that back. It is read now that
        // WebKit's store has settled. When a further copy starts instead, the flag waits for that
        // copy to end.
        if (changedWhileSyncing_) {
            changedWhileSyncing_ = false;
            fetch();
        }
    }

    // During a copy, a read of WebKit's cookies would be thrown away by onFetched (it may even be
    // WebKit reporting the replace itself), so only a flag is set.
    static void onChanged(WebKitCookieManager*, gpointer data) {
        auto* self = static_cast<CookieBridge*>(data);
        if (self->syncing_) {
            self->changedWhileSyncing_ = true;
            return;
        }
        self->fetch();
    }

    // One look at WebKit's cookies, made at a generation of copies into WebKit.
    struct Call {
        CookieBridge* bridge;
        // generation_ when the read began; onFetched compares it with the current one.
        uint64_t generation;
    };

    // The Call is allocated here and owned by onFetched, which frees it on every path.
    void fetch() {
        webkit_cookie_manager_get_all_cookies(manager_, nullptr, &CookieBridge::onFetched,
                                              new Call{this, generation_});
    }

    static void onFetched(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                   result, &error);
        // A failed read changes nothing in the jar; the next change signal tries again.
        if (error) {
            g_error_free(error);
            return;
        }
        std::vector<Cookie> now;
        for (GList* it = list; it; it = it->next)
            now.push_back(fromSoup(static_cast<SoupCookie*>(it->data)));
        // The list and its cookies are freed whether or not the answer is used.
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        CookieBridge* self = call->bridge;
        // A copy into WebKit started since: this answer is out of date.
        if (self->syncing_ || call->generation != self->generation_) return;
        self->merge(now);
    }

    // Makes the jar follow WebKit. Each cookie WebKit holds is set in the jar, and each cookie of
    // seen_ whose name, domain and path are missing from the answer is deleted. Example: seen_ {a,
    // b} and now {a, c} sets a and c and deletes b. A cookie the app added to the jar after the
    // last copy is not in seen_, so it survives.
    void merge(const std::vector<Cookie>& now) {
        CookieJar& jar = CookieJar::shared();
        for (const Cookie& c : now) jar.setCookie(c);
        for (const Cookie& old : seen_) {
            const bool kept = std::any_of(now.begin(), now.end(),
                                          [&](const Cookie& c) { return keyOf(c) == keyOf(old); });
            if (!kept) jar.deleteCookie(old.name, old.domain, old.path);
        }
        // WebKit's answer becomes the baseline for the next merge.
        seen_ = now;
    }

    // Owned by the shared context and not referenced here; the cookie manager below belongs to it.
    WebKitWebsiteDataManager* data_ = nullptr;
    WebKitCookieManager* manager_ = nullptr;
    // True from startSync until copied(). Loads queue behind it, and reads of WebKit's cookies are
    // put off.
    bool syncing_ = false;
    bool changedWhileSyncing_ = false;
    // Counts copies into WebKit; a read tagged with an older count is discarded.
    uint64_t generation_ = 0;
    std::vector<std::function<void()>> waiters_;      // run when the copy under way ends
    std::vector<std::function<void()>> nextWaiters_;  // run after a further copy
    std::vector<Cookie> seen_;                        // what WebKit held at the last look
};

// Both form kinds become FormSubmitted, and any kind not listed becomes Other.
WebNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return WebNavigationType::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return WebNavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return WebNavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return WebNavigationType::Reload;
        default:
            return WebNavigationType::Other;
    }
}

// Empty documents that frames start with; they load nothing.
bool isEmptyDocument(const std::string& uri) {
    return uri == "about:blank" || uri == "about:srcdoc";
}

// The URI of the request a navigation or new-window decision is about; empty when WebKit gives
// none.
std::string uriOf(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

}  // namespace

// The signal handlers; `data` is the backend.
struct GtkWebViewBackend::Signals {
    // Runs `report` on the kit run loop while the backend lives.
    template <class F>
    static void post(GtkWebViewBackend* self, F report) {
        // self is a raw pointer. The weak copy of alive_ tells whether the backend still exists
        // when the task runs, because the destructor resets alive_ first.
        std::weak_ptr<bool> alive = self->alive_;
        dispatch::main().async([self, alive, report = std::move(report)]() mutable {
            if (!alive.expired()) report(*self);
        });
    }

    // Returning TRUE means this handler owns the decision even when it answers later; FALSE leaves
    // it to WebKit's default.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                const std::string uri = uriOf(decision);
                // Non-web schemes never reach the delegate: empty frame documents load, and
                // anything else is refused at once.
                if (!isWebUrl(uri)) {
                    if (isEmptyDocument(uri)) {
                        webkit_policy_decision_use(decision);
                    } else {
                        webkit_policy_decision_ignore(decision);
                    }
                    return TRUE;
                }
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const WebNavigationType kind =
                    navigationType(webkit_navigation_action_get_navigation_type(action));
                // The decision is referenced until the delegate answers on the run loop, and
                // WebKit holds the navigation until then. A backend gone by then gets the
                // navigation ignored, and the reference is still dropped.
                g_object_ref(decision);
                std::weak_ptr<bool> alive = self->alive_;
                dispatch::main().async([self, alive, decision, uri, kind] {
                    const bool allowed = !alive.expired() && self->view_.backendShouldStartLoad(
                                                                 UrlRequest::get(uri), kind);
                    if (allowed) {
                        webkit_policy_decision_use(decision);
                    } else {
                        webkit_policy_decision_ignore(decision);
                    }
                    g_object_unref(decision);
                });
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                // No second window: the page opens here (asking the delegate like any navigation).
                const std::string uri = uriOf(decision);
                // The new window is always refused. A web URL then loads in this view on the run
                // loop, where it passes through here again as a navigation the delegate decides.
                webkit_policy_decision_ignore(decision);
                if (isWebUrl(uri)) {
                    post(self, [uri](GtkWebViewBackend& b) {
                        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(b.widget_), uri.c_str());
                    });
                }
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                // Responses WebKit can't show would become downloads, so they are refused;
                // responses it can show keep WebKit's default.
                if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                    webkit_policy_decision_ignore(decision);  // no downloads
                    return TRUE;
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    }

    static void loadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        // Read now, at signal time, because the view's URI may have moved on by the time the
        // posted report runs.
        const char* raw = webkit_web_view_get_uri(web);
        const std::string uri = raw ? raw : "";
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                // Reset on each start, so a failure of the previous load doesn't swallow this
                // load's finish.
                self->failed_ = false;
                post(self, [uri](GtkWebViewBackend& b) { b.view_.backendDidStartLoad(uri); });
                break;
            case WEBKIT_LOAD_REDIRECTED:
            case WEBKIT_LOAD_COMMITTED:
                post(self, [uri](GtkWebViewBackend& b) { b.view_.backendDidCommitLoad(uri); });
                break;
            case WEBKIT_LOAD_FINISHED: {
                // WebKit also reports a finish after a failure. loadFailed has already reported
                // it, so the delegate hears no finish.
                if (self->failed_) break;
                // The title may be told after the load ends; the finished page has it already.
                const char* rawTitle = webkit_web_view_get_title(web);
                const std::string title = rawTitle ? rawTitle : "";
                post(self, [title](GtkWebViewBackend& b) {
                    b.view_.backendTitleChanged(title);
                    b.view_.backendDidFinishLoad();
                    if (gLoadObserver) gLoadObserver(b.view_, "finished");
                });
                break;
            }
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        self->failed_ = true;
        Error failure;
        // A stopped load and a navigation the policy refused both become the URL system's
        // cancelled error, which the load observer is not told about. Other errors keep WebKit's
        // domain name, code and message, with the URL.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            failure = Error(kUrlErrorDomain, kUrlErrorCancelled, nullptr, "stopped");
        } else {
            failure = Error(g_quark_to_string(error->domain), error->code,
                            Json{{"url", uri ? uri : ""}}, error->message ? error->message : "");
        }
        post(self, [failure](GtkWebViewBackend& b) {
            b.view_.backendDidFailLoad(failure);
            if (gLoadObserver && failure.code != kUrlErrorCancelled) {
                gLoadObserver(b.view_, "failed: " + failure.description);
            }
        });
        return TRUE;  // no engine error page; the delegate decides what to show
    }

    // backendTitleChanged is always called. The observer hears only a real change, compared on the
    // run loop with the view's title at that moment.
    static void titleChanged(WebKitWebView* web, GParamSpec*, gpointer data) {
        const char* raw = webkit_web_view_get_title(web);
        const std::string title = raw ? raw : "";
        post(static_cast<GtkWebViewBackend*>(data), [title](GtkWebViewBackend& b) {
            const bool changed = title != b.view_.title();
            b.view_.backendTitleChanged(title);
            if (changed && gLoadObserver) gLoadObserver(b.view_, "title");
        });
    }

    static void progressChanged(WebKitWebView* web, GParamSpec*, gpointer data) {
        const double progress = webkit_web_view_get_estimated_load_progress(web);
        post(static_cast<GtkWebViewBackend*>(data),
             [progress](GtkWebViewBackend& b) { b.view_.backendProgressChanged(progress); });
    }

    // Reads back and forward availability from the widget when the list changes, not when the
    // report runs.
    static void historyChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, GList*,
                               gpointer data) {
        auto* self = static_cast<GtkWebViewBackend*>(data);
        WebKitWebView* web = WEBKIT_WEB_VIEW(self->widget_);
        const bool back = webkit_web_view_can_go_back(web);
        const bool forward = webkit_web_view_can_go_forward(web);
        post(self, [back, forward](GtkWebViewBackend& b) {
            b.view_.backendHistoryChanged(back, forward);
        });
    }

    static gboolean contextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
        return TRUE;  // none: its items would open links in other windows and save files
    }
};

GtkWebViewBackend::GtkWebViewBackend(WebView& view, GtkFixed* layer)
    : view_(view), alive_(std::make_shared<bool>(true)) {
    // The widget uses the shared context. ref_sink takes the floating reference, so the backend
    // owns the widget whether or not it goes into a layer.
    widget_ =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(), nullptr));
    g_object_ref_sink(widget_);
    WebKitWebView* web = WEBKIT_WEB_VIEW(widget_);
    WebKitSettings* settings = webkit_web_view_get_settings(web);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The starting value; setAllowsInlineMediaPlayback changes it later.
    webkit_settings_set_media_playback_allows_inline(settings, view.allowsInlineMediaPlayback());

    // Every handler gets `this` as data, which is how the destructor disconnects them.
    g_signal_connect(web, "decide-policy", G_CALLBACK(&Signals::decidePolicy), this);
    g_signal_connect(web, "load-changed", G_CALLBACK(&Signals::loadChanged), this);
    g_signal_connect(web, "load-failed", G_CALLBACK(&Signals::loadFailed), this);
    g_signal_connect(web, "notify::title", G_CALLBACK(&Signals::titleChanged), this);
    g_signal_connect(web, "notify::estimated-load-progress", G_CALLBACK(&Signals::progressChanged),
                     this);
    g_signal_connect(web, "context-menu", G_CALLBACK(&Signals::contextMenu), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(web), "changed",
                     G_CALLBACK(&Signals::historyChanged), this);

    // Put in the layer hidden at the corner; place shows it once it has a non-empty rectangle.
    if (layer) {
        gtk_fixed_put(layer, widget_, 0, 0);
        gtk_widget_hide(widget_);
    }
}

GtkWebViewBackend::~GtkWebViewBackend() {
    // Reset first, so pending reports, policy answers, snapshots and cookie waits all see the
    // backend as gone.
    alive_.reset();
    if (gHostClosed) return;  // GTK is gone: leave the widget to the process's end
    WebKitWebView* web = WEBKIT_WEB_VIEW(widget_);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(web), this);
    g_signal_handlers_disconnect_by_data(web, this);
    // Stopped before the widget goes, so no load continues for a page nobody shows.
    webkit_web_view_stop_loading(web);
    if (GtkWidget* parent = gtk_widget_get_parent(widget_)) {
        gtk_container_remove(GTK_CONTAINER(parent), widget_);
    }
    g_object_unref(widget_);
}

// Called when GTK goes away. After it, no backend touches its widget and no load observer runs.
void GtkWebViewBackend::hostClosed() {
    gHostClosed = true;
    gLoadObserver = nullptr;
}

void GtkWebViewBackend::setLoadObserver(
    std::function<void(WebView&, const std::string& event)> observer) {
    gLoadObserver = std::move(observer);
}

// Cookies are copied into WebKit first, and the generation tells the callback whether another load
// or a stopLoading came meanwhile. Example: load A takes generation 1, then load B takes 2 before
// the copy ends. A's callback sees 1 ≠ 2 and does nothing, so only B loads.
void GtkWebViewBackend::load(const UrlRequest& request) {
    const uint64_t generation = ++loadGeneration_;
    std::weak_ptr<bool> alive = alive_;
    CookieBridge::shared().syncThen([this, alive, request, generation] {
        if (alive.expired() || generation != loadGeneration_) return;  // gone, or stopped
        WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
        // The request's headers are appended to those WebKit already sets.
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
            for (const auto& [name, value] : request.headers) {
                soup_message_headers_append(headers, name.c_str(), value.c_str());
            }
        }
        webkit_web_view_load_request(WEBKIT_WEB_VIEW(widget_), r);
        g_object_unref(r);
    });
}

void GtkWebViewBackend::stopLoading() {
    // Also drops a load still waiting for the cookie copy.
    ++loadGeneration_;
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(widget_));
}

void GtkWebViewBackend::reload() {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(widget_));
}

void GtkWebViewBackend::goBack() {
    webkit_web_view_go_back(WEBKIT_WEB_VIEW(widget_));
}

void GtkWebViewBackend::goForward() {
    webkit_web_view_go_forward(WEBKIT_WEB_VIEW(widget_));
}

void GtkWebViewBackend::setAllowsInlineMediaPlayback(bool allows) {
    webkit_settings_set_media_playback_allows_inline(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget_)), allows);
}

// Does nothing while the widget has no parent (no layer was given). A missing or empty rectangle
// hides the widget where it stands. An unchanged rectangle skips the move and resize.
void GtkWebViewBackend::place(const std::optional<GdkRectangle>& rect) {
    GtkWidget* parent = gtk_widget_get_parent(widget_);
    if (!parent) return;
    if (!rect || rect->width <= 0 || rect->height <= 0) {
        placed_.reset();
        updateVisibility();
        return;
    }
    const bool same = placed_ && placed_->x == rect->x && placed_->y == rect->y &&
                      placed_->width == rect->width && placed_->height == rect->height;
    if (!same) {
        gtk_fixed_move(GTK_FIXED(parent), widget_, rect->x, rect->y);
        gtk_widget_set_size_request(widget_, rect->width, rect->height);
        placed_ = rect;
    }
    updateVisibility();
}

// While covered, the page is pictured into the view's layer and the widget is hidden, so whatever
// covers it can be drawn. Uncovering clears that picture and shows the widget again. Each change
// bumps coverGeneration_, so a snapshot that answers an older state is thrown away.
void GtkWebViewBackend::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    const uint64_t generation = ++coverGeneration_;
    if (!covered) {
        if (snapshotShown_) view_.layer()->setContents(nullptr);
        snapshotShown_ = false;
        updateVisibility();
        return;
    }
    // The page as it looks now goes into the view's layer; then the widget steps aside.
    struct Call {
        std::weak_ptr<bool> alive;
        GtkWebViewBackend* backend;
        uint64_t generation;
    };
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(widget_), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
            // The backend is gone; only the surface needs freeing.
            if (call->alive.expired()) {
                if (surface) cairo_surface_destroy(surface);
                return;
            }
            GtkWebViewBackend* self = call->backend;
            // Uncovered, or covered again, since this snapshot was asked for.
            if (call->generation != self->coverGeneration_ || !self->covered_) {
                if (surface) cairo_surface_destroy(surface);
                return;
            }
            // Without a picture the page still steps aside: what covers it matters more.
            const double width = self->view_.bounds().width();
            ImagePtr picture;
            if (surface && width > 0) {
                // Surface pixels per point. Example: a 750-pixel-wide snapshot of a view 375
                // points wide gives 2.
                const double scale = cairo_image_surface_get_width(surface) / width;
                picture = Image::fromSurface(surface, scale > 0 ? scale : 1);
            } else if (surface) {
                cairo_surface_destroy(surface);
            }
            self->view_.layer()->setContents(picture);
            self->snapshotShown_ = true;
            self->updateVisibility();
        },
        new Call{alive_, this, generation});
}

void GtkWebViewBackend::updateVisibility() {
    // Shown only when placed, and not while a snapshot stands in for it. While covered with the
    // snapshot still pending, the page stays visible.
    const bool visible = placed_ && !(covered_ && snapshotShown_);
    if (visible == gtk_widget_get_visible(widget_)) return;
    if (visible) {
        gtk_widget_show(widget_);
    } else {
        gtk_widget_hide(widget_);
    }
}

}  // namespace kit::gtkhost

// Entry point of the web-engine module, exported unmangled so it can be looked up by name. It
// returns one static table: the backend factory, hostClosed and setLoadObserver.
extern "C" __attribute__((visibility("default"))) const kit::gtkhost::WebEngineModule*
partygame_web_engine() {
    using kit::gtkhost::GtkWebViewBackend;
    static const kit::gtkhost::WebEngineModule engine{
        [](kit::WebView& view, GtkFixed* layer) -> std::unique_ptr<kit::gtkhost::PageView> {
            return std::make_unique<GtkWebViewBackend>(view, layer);
        },
        &GtkWebViewBackend::hostClosed,
        &GtkWebViewBackend::setLoadObserver,
    };
    return &engine;
}
