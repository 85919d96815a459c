// The article page: one feed article, a page of the content site, in the web view under a title
// bar of its own with a back button and a share button. Loading the page first stores the cookie
// "srctype" = "ios746" for the content site's domain (build setting kContentCookieDomain, which
// begins with a dot) in the app's cookie jar, which the web view and every later request to that
// domain send. Share opens the share panel with the title and the address followed by "?s=1".
//
// The opener sets urlString and titleString before pushing the page. Its layout comes from the nib
// "DWKDetailViewController". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/label.h"
#include "kit/ui/view_controller.h"
#include "kit/ui/web_view.h"
#include "share/NPLShareListViewController.h"

class DWKDetailViewController : public kit::ViewController, public kit::WebViewDelegate {
  public:
    static constexpr const char* kSourceCookieName = "srctype";
    static constexpr const char* kSourceCookieValue = "ios746";
    static constexpr const char* kShareLinkSuffix = "?s=1";

    static std::shared_ptr<DWKDetailViewController> make();
    explicit DWKDetailViewController(kit::MakeKey key);
    ~DWKDetailViewController() override;

    const std::string& urlString() const { return urlString_; }
    void setUrlString(std::string v) { urlString_ = std::move(v); }
    const std::string& titleString() const { return titleString_; }
    // Also shows it in the title label when there is one.
    void setTitleString(std::string v);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void actionBack(kit::Control* sender);
    // The cookie, inline media, the page, the title.
    void loadRequest();
    void webViewDidStartLoad(kit::WebView& webView);
    void showWebView();
    void webViewDidFinishLoad(kit::WebView& webView);
    // The share panel, as a child of this page (while one shows, another tap does nothing).
    void actionShare(kit::Control* sender);

    // The share panel opened last, while it exists.
    std::shared_ptr<NPLShareListViewController> sharePanel() const { return sharePanel_.lock(); }

    // kit::WebViewDelegate
    void didStartLoad(kit::WebView& webView) override { webViewDidStartLoad(webView); }
    void didFinishLoad(kit::WebView& webView) override { webViewDidFinishLoad(webView); }

    // ---- nib outlets ----
    kit::LabelPtr titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const kit::LabelPtr& v) { titleLabel_ = v; }
    kit::WebViewPtr webView() const { return webView_.lock(); }
    void setWebView(const kit::WebViewPtr& v) { webView_ = v; }
    const kit::LayoutConstraintPtr& webViewContraint() const { return webViewContraint_; }
    void setWebViewContraint(kit::LayoutConstraintPtr c) { webViewContraint_ = std::move(c); }

  private:
    std::string urlString_;
    std::string titleString_;
    std::weak_ptr<kit::Label> titleLabel_;
    std::weak_ptr<kit::WebView> webView_;
    kit::LayoutConstraintPtr webViewContraint_;
    std::weak_ptr<NPLShareListViewController> sharePanel_;
};

// Registers the nib "DWKDetailViewController" (once).
void registerDWKDetailViewControllerNib();
