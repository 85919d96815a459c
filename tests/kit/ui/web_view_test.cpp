// Web views with the recording stand-in: which addresses load, what the delegate is told and
// when, history, stopping, and where the view is on screen for a host's page widget.
#include "kit/ui/web_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/url_error.h"
#include "view_fixture.h"

namespace {

// Logs each callback as a short string so tests can compare the order of calls. The allow flag is
// the answer given to shouldStartLoad, and lastError keeps the last failure so its domain and
// description can be checked.
class RecordingDelegate : public kit::WebViewDelegate {
  public:
    std::vector<std::string> events;
    bool allow = true;
    kit::Error lastError;

    bool shouldStartLoad(kit::WebView&, const kit::UrlRequest& request,
                         kit::WebNavigationType type) override {
        // Logs the requested address and a word for the navigation type, then answers with allow.
        events.push_back("should " + request.url + " " + name(type));
        return allow;
    }
    void didStartLoad(kit::WebView& v) override { events.push_back("start " + v.currentUrl()); }
    void didFinishLoad(kit::WebView& v) override { events.push_back("finish " + v.title()); }
    void didFailLoad(kit::WebView&, const kit::Error& e) override {
        lastError = e;
        events.push_back("fail " + std::to_string(e.code));
    }
    void titleDidChange(kit::WebView& v) override { events.push_back("title " + v.title()); }

    // Maps each navigation type to a word. The default case returns "other", which is how a plain
    // loadRequest is logged.
    static std::string name(kit::WebNavigationType t) {
        switch (t) {
            case kit::WebNavigationType::LinkClicked:
                return "link";
            case kit::WebNavigationType::BackForward:
                return "backforward";
            case kit::WebNavigationType::Reload:
                return "reload";
            case kit::WebNavigationType::FormSubmitted:
                return "form";
            default:
                return "other";
        }
    }
};

// Clears the backend's record of all loads so allLoads counts only this test's loads. The fixture
// then creates a 320 by 400 view with the recording delegate.
class WebViewTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        viewtest::ViewFixture::SetUp();
        kit::RecordingWebViewBackend::resetAllLoads();
        view = kit::WebView::make({{0, 0}, {320, 400}});
        view->setDelegate(delegate);
    }

    kit::RecordingWebViewBackend& backend() {
        // Relies on the view having the recording backend, which is the default whenever no
        // factory is set.
        return *dynamic_cast<kit::RecordingWebViewBackend*>(view->backend());
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    kit::WebViewPtr view;
};

// Only http and https count, with the scheme compared without regard to case, and a valid host is
// required. Ports, userinfo, a query and a fragment are accepted. An empty host, a space in the
// host, or no scheme at all is rejected.
TEST(WebUrlTest, OnlyHttpAndHttpsWithAHost) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"http://example.com/", true},
        {"HTTPS://Example.com:8443/a?b=c#d", true},
        {"http://user@host/", true},
        {"http://127.0.0.1:8080", true},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"about:blank", false},
        {"weixin://dl/chat", false},
        {"http://", false},
        {"http:///path", false},
        {"http://exa mple.com/", false},
        {"", false},
        {"example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::isWebUrl(c.url), c.web) << c.url;
}

// Each address that is not a web address is refused without ever reaching a backend. The delegate
// gets a single fail callback, with code -1002 in the URL error domain, and no should or start.
// The refused request is still kept as the view's request.
TEST_F(WebViewTest, OtherSchemesAreRefusedAsAFailedLoadLater) {
    for (const char* url : {"mailto:a@b.c", "file:///etc/passwd", "javascript:void(0)", "nope"}) {
        SCOPED_TRACE(url);
        delegate->events.clear();
        view->loadRequest(kit::UrlRequest::get(url));
        EXPECT_TRUE(delegate->events.empty());  // never from inside the call
        // Runs the queued callbacks without moving time forward.
        advance(0);
        EXPECT_EQ(delegate->events, std::vector<std::string>{"fail -1002"});
        EXPECT_EQ(delegate->lastError.domain, kit::kUrlErrorDomain);
        ASSERT_TRUE(view->request().has_value());
        EXPECT_EQ(view->request()->url, url);
        EXPECT_FALSE(view->isLoading());
    }
    EXPECT_TRUE(backend().loads().empty());
    EXPECT_TRUE(kit::RecordingWebViewBackend::allLoads().empty());
}

// The backend receives the request, headers included, during the loadRequest call. The delegate
// hears nothing until the run loop turns, and then receives should, with type "other", followed by
// start.
TEST_F(WebViewTest, ALoadAsksStartsAndFinishesWithTheTitle) {
    kit::UrlRequest request = kit::UrlRequest::get("http://example.com/page");
    request.headers = {{"X-A", "1"}};
    view->loadRequest(request);
    EXPECT_TRUE(delegate->events.empty());
    ASSERT_EQ(backend().loads().size(), 1u);
    EXPECT_EQ(backend().loads()[0], request);
    EXPECT_EQ(kit::RecordingWebViewBackend::allLoads().size(), 1u);

    advance(0);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"should http://example.com/page other",
                                                          "start http://example.com/page"}));
    EXPECT_TRUE(view->isLoading());

    // Finishing reports the title change, then the finish. After that, progress is complete and
    // loading is off.
    backend().finishLoad("Example");
    advance(0);
    ASSERT_GE(delegate->events.size(), 3u);
    EXPECT_EQ(delegate->events.back(), "finish Example");
    EXPECT_EQ(delegate->events[2], "title Example");
    EXPECT_EQ(view->title(), "Example");
    EXPECT_FALSE(view->isLoading());
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1);
}

// A refusal stops everything after "should". A later finishLoad from the backend is ignored, so no
// finish is reported and the title stays empty.
TEST_F(WebViewTest, ADelegateThatSaysNoStopsTheLoad) {
    delegate->allow = false;
    view->loadRequest(kit::UrlRequest::get("https://example.com/"));
    advance(0);
    backend().finishLoad("Never");
    advance(0);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"should https://example.com/ other"});
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->title(), "");
}

// Stopping ends the load without any fail callback, so the last event is still the start.
TEST_F(WebViewTest, StoppingIsNotAFailure) {
    view->loadRequest(kit::UrlRequest::get("http://example.com/"));
    advance(0);
    view->stopLoading();
    advance(0);
    EXPECT_EQ(delegate->events.back(), "start http://example.com/");
    EXPECT_FALSE(view->isLoading());

    // A real failure is told.
    view->loadRequest(kit::UrlRequest::get("http://example.com/2"));
    advance(0);
    // A failure reported by the backend reaches the delegate with its code.
    backend().failLoad(kit::Error(kit::kUrlErrorDomain, kit::kUrlErrorTimedOut));
    advance(0);
    EXPECT_EQ(delegate->events.back(), "fail -1001");
}

// After the first page, the view cannot go back.
TEST_F(WebViewTest, LinksHistoryAndOtherSchemesInPages) {
    view->loadRequest(kit::UrlRequest::get("http://a.example/1"));
    advance(0);
    backend().finishLoad("one");
    advance(0);
    EXPECT_FALSE(view->canGoBack());

    delegate->events.clear();
    // Links to addresses that are not web addresses are dropped before the delegate's check.
    backend().followLink("mailto:x@example.com");
    backend().followLink("intent://scan/#Intent;scheme=zxing;end");
    advance(0);
    EXPECT_TRUE(delegate->events.empty());  // dropped, never offered to anyone

    // A web link is offered to the delegate with the "link" type. Once it finishes, it adds a
    // history entry.
    backend().followLink("http://a.example/2");
    advance(0);
    ASSERT_FALSE(delegate->events.empty());
    EXPECT_EQ(delegate->events.front(), "should http://a.example/2 link");
    backend().finishLoad("two");
    advance(0);
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());

    delegate->events.clear();
    // Going back is asked with the "backforward" type. It returns to the first page, which leaves
    // no back entry but one forward entry.
    view->goBack();
    advance(0);
    EXPECT_EQ(delegate->events.front(), "should http://a.example/1 backforward");
    EXPECT_EQ(view->currentUrl(), "http://a.example/1");
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());
}

// The flag starts off, and setting it is passed through to the backend.
TEST_F(WebViewTest, TheInlineMediaFlagReachesTheBackend) {
    EXPECT_FALSE(view->allowsInlineMediaPlayback());
    view->setAllowsInlineMediaPlayback(true);
    EXPECT_TRUE(backend().inlineMediaPlayback());
}

// A view made while a factory is installed keeps the factory's backend even after the factory is
// cleared. Views made afterwards get the recording backend again.
TEST_F(WebViewTest, AHostsBackendIsUsedForNewViews) {
    struct Fake : kit::WebViewBackend {
        std::vector<std::string>* log;
        explicit Fake(std::vector<std::string>* l) : log(l) {}
        // Logs only the loads that reach it. The tel: address is refused before this point, so
        // only the web address appears.
        void load(const kit::UrlRequest& r) override { log->push_back(r.url); }
        void stopLoading() override {}
        void reload() override {}
        void goBack() override {}
        void goForward() override {}
    };
    std::vector<std::string> log;
    kit::WebView::setBackendFactory([&log](kit::WebView&) { return std::make_unique<Fake>(&log); });
    kit::WebViewPtr hosted = kit::WebView::make();
    kit::WebView::setBackendFactory(nullptr);
    hosted->loadRequest(kit::UrlRequest::get("http://example.com/"));
    hosted->loadRequest(kit::UrlRequest::get("tel:123"));
    EXPECT_EQ(log, std::vector<std::string>{"http://example.com/"});
    EXPECT_NE(dynamic_cast<kit::RecordingWebViewBackend*>(kit::WebView::make()->backend()),
              nullptr);
}

// A backend with no engine behind it still goes through should and start, then fails with code -1
// in the URL error domain, carrying its reason in the description.
TEST_F(WebViewTest, WithoutAWebEngineEachLoadStartsAndFailsWithTheReason) {
    kit::WebView::setBackendFactory([](kit::WebView& v) {
        return std::make_unique<kit::UnavailableWebViewBackend>(v, "no engine here");
    });
    kit::WebViewPtr page = kit::WebView::make({{0, 0}, {320, 400}});
    kit::WebView::setBackendFactory(nullptr);
    page->setDelegate(delegate);

    page->loadRequest(kit::UrlRequest::get("http://example.com/a"));
    EXPECT_TRUE(delegate->events.empty());
    advance(0);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"should http://example.com/a other",
                                        "start http://example.com/a", "fail -1"}));
    EXPECT_EQ(delegate->lastError.domain, kit::kUrlErrorDomain);
    EXPECT_NE(delegate->lastError.description.find("no engine here"), std::string::npos);
    EXPECT_FALSE(page->isLoading());

    delegate->events.clear();
    // The page is destroyed before the run loop turns, so the failure queued by reload is never
    // delivered.
    page->reload();
    page.reset();  // gone before its failure is told: nothing is told
    advance(0);
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(WebViewTest, WhereTheViewIsOnScreen) {
    // Not in a window: nowhere.
    EXPECT_FALSE(view->visibleScreenFrame(now()).has_value());

    // The holder is at (10,20) and the view is at (5,40) inside it, so on screen the view sits at
    // (15,60).
    kit::WindowPtr window = showWindow();
    kit::ViewPtr holder = box({{10, 20}, {300, 500}});
    window->addSubview(holder);
    view->setFrame({{5, 40}, {200, 100}});
    holder->addSubview(view);
    ASSERT_TRUE(view->visibleScreenFrame(now()).has_value());
    viewtest::expectRectNear(*view->visibleScreenFrame(now()), {{15, 60}, {200, 100}});

    // An animation of an ancestor moves it on screen before the model gets there.
    kit::View::animate(1.0, 0, kit::AnimationOptions::None, kit::AnimationCurve::Linear, [&] {
        holder->setCenter({holder->center().x + 100, holder->center().y});
    });
    viewtest::expectRectNear(*view->visibleScreenFrame(now() + 0.5), {{65, 60}, {200, 100}});
    advance(1);
    viewtest::expectRectNear(*view->visibleScreenFrame(now()), {{115, 60}, {200, 100}});

    // A hidden or transparent ancestor, or a hidden window, hides it.
    holder->setHidden(true);
    EXPECT_FALSE(view->visibleScreenFrame(now()).has_value());
    holder->setHidden(false);
    holder->setAlpha(0);
    EXPECT_FALSE(view->visibleScreenFrame(now()).has_value());
    holder->setAlpha(1);
    window->setHidden(true);
    EXPECT_FALSE(view->visibleScreenFrame(now()).has_value());
}

// The page spans y 64 to 524. The gray bars end at 64 and start at 524, so they only touch its
// edges. The red box is inserted below it. None of these counts as covering it.
TEST_F(WebViewTest, WhatIsDrawnOverTheView) {
    kit::WindowPtr window = showWindow();
    kit::ViewPtr holder = box({{0, 0}, {320, 568}});
    window->addSubview(holder);
    view->setFrame({{0, 64}, {320, 460}});
    holder->addSubview(view);
    // Above it but beside it (a bar over the page's top edge would not be).
    holder->addSubview(box({{0, 20}, {320, 44}}, kit::Color::gray()));
    holder->addSubview(box({{0, 524}, {320, 44}}, kit::Color::gray()));
    // Below it in the tree.
    holder->insertSubview(box({{0, 0}, {320, 568}}, kit::Color::red()), 0);
    EXPECT_FALSE(view->isCoveredOnScreen(now()));

    // A view above one of its ancestors that overlaps it: an alert, a toast.
    kit::ViewPtr toast = box({{60, 400}, {200, 40}}, kit::Color::black());
    window->addSubview(toast);
    EXPECT_TRUE(view->isCoveredOnScreen(now()));
    toast->setHidden(true);
    EXPECT_FALSE(view->isCoveredOnScreen(now()));
    toast->setHidden(false);
    toast->setCenter({160, 600});  // off the page
    EXPECT_FALSE(view->isCoveredOnScreen(now()));
    toast->removeFromSuperview();

    // A window above its window.
    kit::WindowPtr above = kit::Window::make({{0, 200}, {320, 100}});
    above->setWindowLevel(1);
    above->makeKeyAndVisible();
    EXPECT_TRUE(view->isCoveredOnScreen(now()));
    above->setHidden(true);
    EXPECT_FALSE(view->isCoveredOnScreen(now()));
}

// Once the fixture's pointer is dropped, the view no longer appears in allWebViews, so the listing
// does not keep views alive.
TEST_F(WebViewTest, LiveViewsAreListed) {
    auto contains = [](const kit::WebViewPtr& v) {
        for (const kit::WebViewPtr& w : kit::WebView::allWebViews())
            if (w == v) return true;
        return false;
    };
    EXPECT_TRUE(contains(view));
    kit::WebView* raw = view.get();
    view.reset();
    for (const kit::WebViewPtr& w : kit::WebView::allWebViews()) EXPECT_NE(w.get(), raw);
}

}  // namespace
