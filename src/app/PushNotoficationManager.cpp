/*
 * Keeps every remote-notification payload in pushInfo_ keyed by arrival second and drives the
 * alert-to-browser path. showAlertView records each alert's full key in alertKeys_; the confirm
 * button leads to handleRemoteNotification, which for pushtype 1 builds a browser in showWap that
 * pushMe presents. Each alertKeys_ entry is dropped when its alert is dismissed.
 */
#include "app/PushNotoficationManager.h"

#include <cmath>

#include "app/AppDelegate.h"
#include "app/AppInAppBrowser.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/shared_instance.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/window.h"
#include "ui/DataConverting.h"

namespace {

// Gives null rather than throwing for non-objects and absent keys, so lookups can be chained
// through payloads of any shape.
const kit::Json* member(const kit::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string textOf(const kit::Json* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

std::shared_ptr<PushNotoficationManager> PushNotoficationManager::sharedInstance() {
    // Started over in place: alerts still up hold it as their delegate.
    static constexpr kit::SharedInstance<PushNotoficationManager> shared{
        [] { return kit::make<PushNotoficationManager>(); },
        [](PushNotoficationManager& manager) { manager.resetForTesting(); }};
    return shared.get();
}

int64_t PushNotoficationManager::addPushInfoWithTimeKey(const kit::Json& payload) {
    // The wall clock is floored to whole seconds, e.g. 1000.73 becomes 1000, so two payloads
    // within one second share a key and the later replaces the earlier.
    const auto key = static_cast<int64_t>(std::floor(kit::Clock::current().wallNow()));
    pushInfo_[key] = payload;
    return key;
}

void PushNotoficationManager::showAlertView(int64_t key) {
    auto found = pushInfo_.find(key);
    const kit::Json* aps = found == pushInfo_.end() ? nullptr : member(found->second, "aps");
    // An unknown key, a payload without "aps" or a non-text "alert" gives an empty title; the
    // alert is still shown.
    const std::string title = aps ? textOf(member(*aps, "alert")) : std::string();
    auto alert = kit::AlertView::make(title, "", shared_from_this(),
                                      std::string(kCancelButtonTitle), {kConfirmButtonTitle});
    alert->setTag(static_cast<int>(key));
    alertKeys_[alert.get()] = key;
    alert->show();
}

void PushNotoficationManager::alertViewClickedButtonAtIndex(kit::AlertView& alertView,
                                                            long buttonIndex) {
    auto found = alertKeys_.find(&alertView);
    // The tag is only the fallback for an alert not recorded in alertKeys_.
    const int64_t key = found != alertKeys_.end() ? found->second : alertView.tag();
    if (buttonIndex == 1) handleRemoteNotification(static_cast<double>(key));
}

void PushNotoficationManager::alertViewDidDismissWithButtonIndex(kit::AlertView& alertView, long) {
    alertKeys_.erase(&alertView);
}

void PushNotoficationManager::handleRemoteNotification(double key) {
    auto found = pushInfo_.find(static_cast<int64_t>(key));
    if (found == pushInfo_.end()) return;
    // The payload is copied out of the map before it is acted on.
    const kit::Json payload = found->second;
    if (intData(payload, "pushtype") == kPushTypeOpenWebPage) showWap(payload);
}

void PushNotoficationManager::showWap(const kit::Json& payload) {
    auto browser = AppInAppBrowser::make(textOf(member(payload, "weburl")));
    browser->setHidesBottomBarWhenPushed(true);
    browser->setNavigationButtonsHidden(true);
    browser->setToolBarHidden(true);
    browser->setTitle(textOf(member(payload, "title")));
    pushMe(browser);
}

void PushNotoficationManager::pushMe(const kit::ViewControllerPtr& controller) {
    auto appDelegate = AppDelegate::current();
    if (!appDelegate || !appDelegate->window()) return;
    auto root = std::dynamic_pointer_cast<kit::NavigationController>(
        appDelegate->window()->rootViewController());
    if (!root) return;
    // The wrapped browser is presented modally and animated, with an empty completion.
    root->presentViewController(kit::NavigationController::make(controller), true, [] {});
}
