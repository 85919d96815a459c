/*
 * Builds a one-page browser screen on a navigation controller. loadView makes the root view, a
 * bottom gradient layer, the web view and a hidden loading bar. viewDidLoad then makes the browser
 * the web view's delegate and builds the toolbar items. viewWillAppear remembers and shows the
 * navigation controller's bars, adds the done item only for a root browser and starts the first
 * load; viewWillDisappear puts the bars back. The web view's call-backs drive the loading bar and
 * the item states, and layoutPage fits the page between the shown bars on every layout pass.
 */
#include "kit/services/in_app_browser.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/context.h"
#include "kit/ui/alert_view.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"

namespace kit {

namespace {

constexpr double kIconSize = 22;
// The same colour as the loading bar's default tint (loadingTint_).
constexpr Color kIconColor = Color::rgba(0, 122.0 / 255, 1);

enum class Icon { Back, Forward, Reload, Stop, Action };

// The toolbar's pictures, drawn in points at the screen's scale.
ImagePtr iconImage(Icon icon) {
    // Each call draws a new image; updateButtons calls it on every state change to swap the reload
    // and stop pictures.
    ImageContext context({kIconSize, kIconSize});
    cairo_t* cr = context.cr();
    kIconColor.setSource(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // c is the centre, 11; every shape is an offset of at most 10 points from it, e.g. Back runs
    // (15,3) → (7,11) → (15,19).
    const double c = kIconSize / 2;
    switch (icon) {
        case Icon::Back:
            cairo_move_to(cr, c + 4, c - 8);
            cairo_line_to(cr, c - 4, c);
            cairo_line_to(cr, c + 4, c + 8);
            break;
        case Icon::Forward:
            cairo_move_to(cr, c - 4, c - 8);
            cairo_line_to(cr, c + 4, c);
            cairo_line_to(cr, c - 4, c + 8);
            break;
        case Icon::Reload:
            // The arc is stroked on its own, which ends its path; the closing stroke then draws
            // only the arrowhead.
            cairo_arc(cr, c, c, 7, -M_PI / 3, 1.6 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, c + 3, c - 10);
            cairo_line_to(cr, c + 7.5, c - 6);
            cairo_line_to(cr, c + 2, c - 4);
            break;
        case Icon::Stop:
            cairo_move_to(cr, c - 6, c - 6);
            cairo_line_to(cr, c + 6, c + 6);
            cairo_move_to(cr, c + 6, c - 6);
            cairo_line_to(cr, c - 6, c + 6);
            break;
        // An open-topped box with an arrow rising out of it.
        case Icon::Action:
            cairo_move_to(cr, c - 3, c - 3);
            cairo_line_to(cr, c - 7, c - 3);
            cairo_line_to(cr, c - 7, c + 9);
            cairo_line_to(cr, c + 7, c + 9);
            cairo_line_to(cr, c + 7, c - 3);
            cairo_line_to(cr, c + 3, c - 3);
            cairo_move_to(cr, c, c + 3);
            cairo_line_to(cr, c, c - 10);
            cairo_move_to(cr, c - 4, c - 6);
            cairo_line_to(cr, c, c - 10);
            cairo_line_to(cr, c + 4, c - 6);
            break;
    }
    // One stroke draws the path the case built; no shape is filled.
    cairo_stroke(cr);
    return context.image();
}

}  // namespace

InAppBrowser::InAppBrowser(MakeKey key, std::string url)
    : ViewController(key), url_(std::move(url)) {}

InAppBrowser::~InAppBrowser() = default;

const WebViewPtr& InAppBrowser::webView() {
    // Forces loadView and viewDidLoad, so the web view exists before it is returned.
    loadViewIfNeeded();
    return webView_;
}

void InAppBrowser::loadView() {
    ViewPtr root = View::make(Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    gradient_ = GradientLayer::make();
    gradient_->setColors({Color::white(), Color::white(0.92)});
    gradient_->setFrame(root->bounds());
    // Index 0 keeps the gradient beneath every other layer, so it shows only where the page has
    // not drawn.
    root->layer()->insertSublayer(gradient_, 0);
    webView_ = WebView::make(root->bounds());
    root->addSubview(webView_);
    // Placed at the top and full width for now; layoutPage moves it to just above the page.
    loadingBar_ = ProgressView::make({{0, 0}, {root->bounds().width(), ProgressView::kBarHeight}});
    // Reads loadingTint_, so a colour set before the view loaded still applies.
    loadingBar_->setProgressTintColor(loadingTint_);
    loadingBar_->setTrackTintColor(Color::clear());
    loadingBar_->setHidden(true);
    root->addSubview(loadingBar_);
    setView(root);
}

void InAppBrowser::viewDidLoad() {
    ViewController::viewDidLoad();
    webView_->setDelegate(sharedAs<InAppBrowser>());
    webView_->setAllowsInlineMediaPlayback(true);

    // The items are held by the browser, so their actions hold it only weakly; a strong capture
    // would keep it alive through its own members.
    std::weak_ptr<InAppBrowser> weak = sharedAs<InAppBrowser>();
    // Turns a member function into an item action that calls it on the browser only while the
    // browser still exists.
    auto act = [weak](void (InAppBrowser::*method)()) {
        return [weak, method](BarButtonItem&) {
            if (auto self = weak.lock()) ((*self).*method)();
        };
    };
    backItem_ = BarButtonItem::withImage(iconImage(Icon::Back), [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->webView_->goBack();
    });
    forwardItem_ = BarButtonItem::withImage(iconImage(Icon::Forward), [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->webView_->goForward();
    });
    // One item does both jobs: while loading it stops, otherwise it reloads, and it does nothing
    // before the web view has ever had a request.
    reloadItem_ = BarButtonItem::withImage(iconImage(Icon::Reload), [weak](BarButtonItem&) {
        auto self = weak.lock();
        if (!self) return;
        if (self->webView_->isLoading()) {
            self->webView_->stopLoading();
        } else if (self->webView_->request()) {
            self->webView_->reload();
        }
    });
    actionItem_ =
        BarButtonItem::withImage(iconImage(Icon::Action), act(&InAppBrowser::actionButtonTapped));
    doneItem_ = BarButtonItem::withTitle("完成", act(&InAppBrowser::close));
    doneItem_->setStyle(BarButtonItemStyle::Done);
    // Must follow the item creation above: both calls use the items.
    updateToolbarItems();
    updateButtons();
}

void InAppBrowser::setLoadingBarTintColor(const Color& color) {
    loadingTint_ = color;
    // Before the view loads only the colour is kept; loadView applies it.
    if (loadingBar_) loadingBar_->setProgressTintColor(color);
}

void InAppBrowser::setActionButtonHidden(bool hidden) {
    actionHidden_ = hidden;
    // Before the view loads only the flag is kept; viewDidLoad builds the toolbar from it.
    if (isViewLoaded()) updateToolbarItems();
}

void InAppBrowser::setNavigationButtonsHidden(bool hidden) {
    navigationHidden_ = hidden;
    if (isViewLoaded()) updateToolbarItems();
}

void InAppBrowser::updateToolbarItems() {
    std::vector<BarButtonItemPtr> shown;
    if (!navigationHidden_) {
        shown.push_back(backItem_);
        shown.push_back(forwardItem_);
    }
    shown.push_back(reloadItem_);
    if (!actionHidden_) shown.push_back(actionItem_);
    // Spread out: flexible space between the items, and around a lone one.
    std::vector<BarButtonItemPtr> items;
    auto flexible = [] {
        return BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    };
    // With a lone item the result is [flex, reload, flex], centring it; with all four it is [back,
    // flex, forward, flex, reload, flex, action].
    if (shown.size() == 1) items.push_back(flexible());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) items.push_back(flexible());
        items.push_back(shown[i]);
    }
    if (shown.size() == 1) items.push_back(flexible());
    setToolbarItems(std::move(items));
}

void InAppBrowser::updateButtons() {
    // Does nothing until both loadView and viewDidLoad have run, so early web view call-backs
    // leave the items untouched.
    if (!webView_ || !backItem_) return;
    backItem_->setEnabled(webView_->canGoBack());
    forwardItem_->setEnabled(webView_->canGoForward());
    reloadItem_->setImage(iconImage(webView_->isLoading() ? Icon::Stop : Icon::Reload));
}

void InAppBrowser::actionButtonTapped() {
    // Prefers the address the page is at now, falling back to url_ before any page has loaded.
    const std::string address =
        webView_ && !webView_->currentUrl().empty() ? webView_->currentUrl() : url_;
    const std::string title = webView_ && !webView_->title().empty() ? webView_->title() : "";
    // An alert with a single button titled 确定 (OK).
    AlertView::make(title, address, nullptr, std::string("确定"))->show();
}

void InAppBrowser::close() {
    // Does nothing outside a navigation controller.
    std::shared_ptr<NavigationController> nav = navigationController();
    if (!nav) return;
    nav->dismissViewController(true);
}

UrlRequest InAppBrowser::requestForUrl() const {
    return UrlRequest::get(url_);
}

void InAppBrowser::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The bar states are kept only when there is a navigation controller; viewWillDisappear
    // restores them from these values.
    if (std::shared_ptr<NavigationController> nav = navigationController()) {
        toolbarWasHidden_ = nav->isToolbarHidden();
        barWasHidden_ = nav->isNavigationBarHidden();
        if (nav->isToolbarHidden()) nav->setToolbarHidden(false, animated);
        // Only the first controller on the stack gets the done item; a pushed browser has its left
        // item cleared, so the back button shows.
        const bool isRoot =
            !nav->viewControllers().empty() && nav->viewControllers().front().get() == this;
        navigationItem()->setLeftBarButtonItem(isRoot ? doneItem_ : nullptr);
    }
    // Loads once: a web view that already has a request, e.g. on coming back to this screen, is
    // not reloaded.
    if (!webView_->request() && !url_.empty()) webView_->loadRequest(requestForUrl());
    view()->setNeedsLayout();
}

void InAppBrowser::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // frameHere ignores the bars while the view is not in a window, so the layout is asked for
    // again once the view has appeared.
    view()->setNeedsLayout();
}

void InAppBrowser::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    std::shared_ptr<NavigationController> nav = navigationController();
    // Restores only when viewWillAppear recorded both states. Clearing them afterwards stops a
    // later disappearance from restoring old values.
    if (nav && toolbarWasHidden_ && barWasHidden_) {
        nav->setToolbarHidden(*toolbarWasHidden_, animated);
        nav->setNavigationBarHidden(*barWasHidden_, animated);
    }
    toolbarWasHidden_.reset();
    barWasHidden_.reset();
}

void InAppBrowser::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutPage();
}

// The page between the bars that are shown (both lie over the view when translucent).
void InAppBrowser::layoutPage() {
    // Nothing to lay out before the view is loaded.
    ViewPtr root = viewIfLoaded();
    if (!root) return;
    const Rect bounds = root->bounds();
    double top = 0, bottom = bounds.height();
    std::shared_ptr<NavigationController> nav = navigationController();
    // A bar's frame in the root view's coordinates. None when the bar is missing, has no superview
    // or is hidden, or when the root view is not in the bar's window.
    auto frameHere = [&](const ViewPtr& bar) -> std::optional<Rect> {
        ViewPtr holder = bar ? bar->superview() : nullptr;
        if (!holder || bar->isHidden() || !root->window() || holder->window() != root->window()) {
            return std::nullopt;
        }
        return root->convertRectFrom(bar->frame(), holder);
    };
    if (nav && !nav->isNavigationBarHidden()) {
        if (std::optional<Rect> r = frameHere(nav->navigationBar())) top = std::max(top, r->maxY());
    }
    if (nav && !nav->isToolbarHidden()) {
        if (std::optional<Rect> r = frameHere(nav->toolbar())) bottom = std::min(bottom, r->minY());
    }
    // The loading bar lies just above the page (over the foot of the bar), never over the page:
    // a host with a native page widget would otherwise hide one or the other.
    const double barHeight = ProgressView::kBarHeight;
    // top is at least the loading bar's height, so the bar's origin, top minus that height, is
    // never negative. The upper bound uses max so that the clamp's low end never exceeds its high
    // end in a view shorter than the bar. Example: a navigation bar ending at 64 gives a page from
    // 64 and a loading bar just above 64.
    top = std::clamp(top, barHeight, std::max(barHeight, bounds.height()));
    // Keeps the page height non-negative when the toolbar reaches above top.
    bottom = std::max(bottom, top);
    webView_->setFrame({0, top, bounds.width(), bottom - top});
    loadingBar_->setFrame({0, top - barHeight, bounds.width(), barHeight});
    gradient_->setFrame(bounds);
}

// ---- Web view ----

void InAppBrowser::didStartLoad(WebView&) {
    // Cancels a fade left running by loadingEnded and restores full opacity, so a new load shows
    // the bar at once.
    loadingBar_->layer()->removeAllAnimations();
    loadingBar_->setAlpha(1);
    loadingBar_->setHidden(false);
    // At least 0.1, so the bar shows visible progress from the start.
    loadingBar_->setProgress(float(std::max(0.1, webView_->estimatedProgress())));
    updateButtons();
}

void InAppBrowser::progressDidChange(WebView& view) {
    // Ignores reports that arrive after the load ended, which would undo the full bar set by
    // loadingEnded.
    if (!view.isLoading()) return;
    loadingBar_->setProgress(float(view.estimatedProgress()), true);
}

// Finishing and failing end the same way.
void InAppBrowser::didFinishLoad(WebView&) {
    loadingEnded();
}

void InAppBrowser::didFailLoad(WebView&, const Error&) {
    loadingEnded();
}

void InAppBrowser::loadingEnded() {
    updateButtons();
    // Fills the bar, then fades it out in an animation. The completion hides it and resets it to 0
    // for the next load.
    loadingBar_->setProgress(1, true);
    ProgressViewPtr bar = loadingBar_;
    // The completion captures the bar and a weak page pointer, not the browser.
    std::weak_ptr<WebView> page = webView_;
    View::animate(
        0.25, ProgressView::kAnimationDuration, AnimationOptions::None, [bar] { bar->setAlpha(0); },
        [bar, page](bool) {
            auto web = page.lock();
            if (web && web->isLoading()) return;  // a new load has begun meanwhile
            bar->setHidden(true);
            bar->setProgress(0);
        });
}

void InAppBrowser::titleDidChange(WebView& view) {
    // The opener's title stays; without one the page names the screen.
    if (title().empty() || title() == pageTitleShown_) {
        pageTitleShown_ = view.title();
        setTitle(view.title());
    }
}

void InAppBrowser::historyDidChange(WebView&) {
    // Back and forward follow the history.
    updateButtons();
}

}  // namespace kit
