// Remote-notification payloads: each one is filed under its arrival second; in the foreground the
// player is asked first in an alert, otherwise the payload is acted on at once. The one action is
// to open the payload's web address ("weburl", pushtype 1) in the in-app browser, presented over
// the app's navigation controller.
//
// Payload keys read: "aps" → "alert" (the alert's title), "pushtype", "weburl", "title".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "kit/foundation/json.h"
#include "kit/ui/alert_view.h"
#include "kit/ui/view_controller.h"

class PushNotoficationManager : public kit::AlertViewDelegate,
                                public std::enable_shared_from_this<PushNotoficationManager> {
  public:
    // The push type that opens "weburl".
    static constexpr int64_t kPushTypeOpenWebPage = 1;
    static constexpr const char* kCancelButtonTitle = "取消";
    static constexpr const char* kConfirmButtonTitle = "确定";

    explicit PushNotoficationManager(kit::MakeKey) {}

    static std::shared_ptr<PushNotoficationManager> sharedInstance();

    // Every payload filed in this process, by arrival time in whole seconds since 1970.
    const std::map<int64_t, kit::Json>& pushInfo() const { return pushInfo_; }

    // Files the payload under the current whole second (replacing one filed in the same second)
    // and answers that key.
    int64_t addPushInfoWithTimeKey(const kit::Json& payload);
    // The confirmation alert for the payload filed under the key: its alert text as title,
    // "取消" and "确定", the key as the alert's tag.
    void showAlertView(int64_t key);
    // "确定" (index 1) acts on the payload of the alert's tag; "取消" does nothing.
    void alertViewClickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(kit::AlertView& alertView, long buttonIndex) override;
    // Acts on the payload filed under the key's whole-second value.
    void handleRemoteNotification(double key);
    // Opens the payload's page in a new in-app browser.
    void showWap(const kit::Json& payload);
    // Presents the screen, inside a navigation controller of its own, over the app window's root
    // when that is a navigation controller; otherwise shows nothing.
    void pushMe(const kit::ViewControllerPtr& controller);

    // Forgets every payload (tests).
    void resetForTesting() { pushInfo_.clear(); }

  private:
    std::map<int64_t, kit::Json> pushInfo_;
    // The full key of each alert that is up (a view tag is narrower than a key).
    std::map<const kit::AlertView*, int64_t> alertKeys_;
};
