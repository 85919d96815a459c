/*
 * Drives the article page: the constructor registers its nib, and viewDidLoad makes this page the
 * web view's delegate and then calls loadRequest, which stores the source cookie, loads urlString
 * into the web view and shows titleString. Outlets are weak, so each step first checks that the
 * nib's view still exists. A title set before the nib is built reaches the label when loadRequest
 * runs.
 */
#include "content/DWKDetailViewController.h"

#include "kit/foundation/bundle.h"
#include "kit/net/cookie_jar.h"
#include "kit/ui/navigation_controller.h"
#include "share/NPLShareInfo.h"

std::shared_ptr<DWKDetailViewController> DWKDetailViewController::make() {
    return kit::make<DWKDetailViewController>();
}

DWKDetailViewController::DWKDetailViewController(kit::MakeKey key)
    : kit::ViewController(key, std::string("DWKDetailViewController")) {
    registerDWKDetailViewControllerNib();
}

DWKDetailViewController::~DWKDetailViewController() = default;

void DWKDetailViewController::setTitleString(std::string v) {
    titleString_ = std::move(v);
    if (auto label = titleLabel()) label->setText(titleString_);
}

void DWKDetailViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Set before loadRequest, so the delegate is already attached when the page request goes out.
    if (auto web = webView()) web->setDelegate(sharedAs<DWKDetailViewController>());
    loadRequest();
}

void DWKDetailViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // The list shows the bar again when it comes back.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void DWKDetailViewController::actionBack(kit::Control*) {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void DWKDetailViewController::loadRequest() {
    const std::string domain = kit::BuildSettings::value("kContentCookieDomain");
    // With an empty build setting no cookie is stored, but the page still loads.
    if (!domain.empty()) {
        kit::Cookie cookie;
        cookie.name = kSourceCookieName;
        cookie.value = kSourceCookieValue;
        cookie.path = "/";
        cookie.domain = domain;
        kit::CookieJar::shared().setCookie(cookie);
    }
    if (auto web = webView()) {
        web->setAllowsInlineMediaPlayback(true);
        web->loadRequest(kit::UrlRequest::get(urlString_));
    }
    if (auto label = titleLabel()) label->setText(titleString_);
}

void DWKDetailViewController::webViewDidStartLoad(kit::WebView&) {}

void DWKDetailViewController::showWebView() {}

void DWKDetailViewController::webViewDidFinishLoad(kit::WebView&) {}

void DWKDetailViewController::actionShare(kit::Control*) {
    // While a panel is shown, a second tap does nothing; once it is gone or hidden, a new panel
    // replaces the weak reference.
    if (auto open = sharePanel(); open && open->isShown()) return;
    auto panel = NPLShareListViewController::make();
    panel->setIsShowShareToQQ(true);
    panel->setShareInfo(
        NPLShareInfo::shareInfoWithTitle(titleString_, urlString_ + kShareLinkSuffix));
    addChildViewController(panel);
    sharePanel_ = panel;
    panel->showInView(view());
}
