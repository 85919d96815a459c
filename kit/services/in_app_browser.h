// The in-app browser: a screen that shows one web page, to be pushed onto a navigation controller
// or presented as the root of a new one.
//
// - The page fills the room between the navigation bar and the toolbar (while they are shown);
//   while a page loads a thin loading bar runs just above it, along the foot of the navigation
//   bar (or the top of the view when there is no bar).
// - The title is the one the opener set; without one, the page's title.
// - The toolbar (the navigation controller's, shown when the browser appears) holds back and
//   forward (the navigation buttons, which can be hidden), reload or stop, and the action button
//   (which can be hidden; by default it shows the page's title and address in an alert).
// - Closing: as the root of a navigation controller the browser has a "完成" (done) button at the left
//   of the bar that dismisses that navigation controller; pushed onto a stack, the bar's back
//   button pops it.
// - The page is loaded when the browser first appears, unless its web view has had a request
//   already; a subclass chooses the request with `requestForUrl`.
// - The toolbar and navigation bar are put back as they were when the browser goes away.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/color.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/gradient_layer.h"
#include "kit/ui/progress_view.h"
#include "kit/ui/view_controller.h"
#include "kit/ui/web_view.h"

namespace kit {

class InAppBrowser;
using InAppBrowserPtr = std::shared_ptr<InAppBrowser>;

class InAppBrowser : public ViewController, public WebViewDelegate {
  public:
    static InAppBrowserPtr make(std::string url) { return kit::make<InAppBrowser>(std::move(url)); }
    InAppBrowser(MakeKey key, std::string url);
    ~InAppBrowser() override;

    // The address the browser was made for (the text as given).
    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }

    // The page (made with the view).
    const WebViewPtr& webView();

    // The loading bar's colour (system blue by default).
    const Color& loadingBarTintColor() const { return loadingTint_; }
    void setLoadingBarTintColor(const Color& color);
    ProgressViewPtr loadingBar() const { return loadingBar_; }

    bool isActionButtonHidden() const { return actionHidden_; }
    void setActionButtonHidden(bool hidden);
    // Back and forward.
    bool areNavigationButtonsHidden() const { return navigationHidden_; }
    void setNavigationButtonsHidden(bool hidden);

    // The toolbar's items: back, forward, reload (stop while loading), action; those hidden are
    // left out of the toolbar. Made with the view.
    const BarButtonItemPtr& backItem() const { return backItem_; }
    const BarButtonItemPtr& forwardItem() const { return forwardItem_; }
    const BarButtonItemPtr& reloadItem() const { return reloadItem_; }
    const BarButtonItemPtr& actionItem() const { return actionItem_; }
    // The "完成" (done) item while the browser is the root of its navigation controller.
    const BarButtonItemPtr& doneItem() const { return doneItem_; }

    // A light gradient behind the page (seen while a page has not drawn yet), the bottom-most
    // layer of the view.
    const GradientLayerPtr& backgroundGradientLayer() const { return gradient_; }

    // What the action button does; by default an alert with the page's title and address.
    virtual void actionButtonTapped();
    // The request loaded for the url when the browser first appears; by default a plain GET.
    virtual UrlRequest requestForUrl() const;
    // Dismisses the navigation controller the browser is the root of (the 完成 button).
    void close();

    // ---- Controller ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // ---- Web view ----
    void didStartLoad(WebView& view) override;
    void didFinishLoad(WebView& view) override;
    void didFailLoad(WebView& view, const Error& error) override;
    void titleDidChange(WebView& view) override;
    void progressDidChange(WebView& view) override;
    void historyDidChange(WebView& view) override;

  private:
    void updateToolbarItems();
    void updateButtons();
    void loadingEnded();
    void layoutPage();

    std::string url_;
    WebViewPtr webView_;
    ProgressViewPtr loadingBar_;
    GradientLayerPtr gradient_;
    Color loadingTint_ = Color::rgba(0, 122.0 / 255, 1);
    bool actionHidden_ = false;
    bool navigationHidden_ = false;
    BarButtonItemPtr backItem_, forwardItem_, reloadItem_, actionItem_, doneItem_;
    std::string pageTitleShown_;  // the page title last put into the title
    // The bars as they were before the browser appeared.
    std::optional<bool> toolbarWasHidden_;
    std::optional<bool> barWasHidden_;
};

}  // namespace kit
