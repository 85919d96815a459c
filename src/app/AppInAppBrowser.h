// The app's in-app browser: the kit browser with the app's additions, used for the pages of push
// payloads and of start-up ads.
//
// - toolBarHidden: on a phone, the navigation controller's toolbar stays hidden while the browser
//   is shown (push pages set it; ad pages leave it off).
// - getPostRequest: the plain request (GET, no body, no extra headers) for the browser's url.
// - On appearing: on an iPad the navigation bar is shown and the toolbar hidden; on a phone the
//   toolbar follows toolBarHidden (and, when the browser was pushed onto a stack, the bar is
//   shown); the toolbar gets a white background at opacity 0.9; the background gradient is fitted
//   to the view; the page is loaded on the first appearance only.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/services/in_app_browser.h"
#include "kit/ui/web_view.h"

class AppInAppBrowser;
using AppInAppBrowserPtr = std::shared_ptr<AppInAppBrowser>;

class AppInAppBrowser : public kit::InAppBrowser {
  public:
    static AppInAppBrowserPtr make(std::string url) {
        return kit::make<AppInAppBrowser>(std::move(url));
    }
    AppInAppBrowser(kit::MakeKey key, std::string url);
    ~AppInAppBrowser() override;

    bool toolBarHidden() const { return toolBarHidden_; }
    void setToolBarHidden(bool hidden) { toolBarHidden_ = hidden; }

    kit::UrlRequest getPostRequest() const;
    // The first appearance loads getPostRequest.
    kit::UrlRequest requestForUrl() const override { return getPostRequest(); }

    void viewWillAppear(bool animated) override;

  private:
    bool toolBarHidden_ = false;
};
