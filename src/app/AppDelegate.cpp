#include "app/AppDelegate.h"

#include <optional>
#include <utility>

#include "app/AppConfigurationManager.h"
#include "app/AppEntries.h"
#include "app/JGPChooseViewController.h"
#include "app/PlatformInfo.h"
#include "app/PushNotoficationManager.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/device.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/services/push_client.h"
#include "kit/services/qq_share.h"
#include "kit/services/usage_stats.h"
#include "kit/ui/screen.h"
#include "net/RequestorAssistant.h"

namespace {

std::optional<std::string>& systemVersionOverride() {
    static std::optional<std::string> version;
    return version;
}

// The push client's kinds of notification: badge, sound and alert (7).
constexpr int kAllNotificationTypes =
    kit::kNotificationTypeBadge | kit::kNotificationTypeSound | kit::kNotificationTypeAlert;

}  // namespace

AppDelegate::AppDelegate(kit::MakeKey key) : kit::Responder(key) {}

AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::current() {
    return std::dynamic_pointer_cast<AppDelegate>(kit::Application::shared().delegate());
}

std::string AppDelegate::systemVersion() {
    if (systemVersionOverride()) return *systemVersionOverride();
    return kit::Device::systemVersion();
}

void AppDelegate::setSystemVersionForTesting(std::string version) {
    if (version.empty()) {
        systemVersionOverride().reset();
    } else {
        systemVersionOverride() = std::move(version);
    }
}

// ---- Start-up, first half ----

bool AppDelegate::didFinishLaunching(kit::Application& application,
                                     const kit::LaunchOptions& launchOptions) {
    // Every request carries the device identifier, so it is assigned before anything else.
    AppConfigurationManager::sharedInstance()->assignImei();
    // The registry starts over before the first request.
    RequestorAssistant::prepare();
    firstLaunch();
    doUmessageStat();
    registerWeixin();

    window_ = kit::Window::make(kit::Screen::main().bounds());
    // The hand-over holds the delegate and the launch options until the ad screen lets it go.
    auto self = sharedAs<AppDelegate>();
    auto handOver = [self, launchOptions](bool /*delayed*/) {
        self->normalLaunchDidFinishLaunchingWithOptions(launchOptions);
    };
    const auto& makeStartUpScreen = AppEntries::shared().startUpAdScreen;
    auto launchScreen = makeStartUpScreen ? makeStartUpScreen(handOver) : nullptr;
    if (!launchScreen) AppEntries::reportMissing("start-up ad screen");
    nav_ = kit::NavigationController::make(launchScreen ? launchScreen
                                                        : kit::make<kit::ViewController>());

    nav_->navigationBar()->setBackgroundImage(
        kit::Image::imageWithColor(kit::colorWithHexString("1a1a1a")));
    nav_->navigationBar()->setTranslucent(false);
    nav_->setNavigationBarHidden(true, false);

    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    if (!launchScreen) handOver(false);

    application.setApplicationSupportsShakeToEdit(true);
    return true;
}

void AppDelegate::firstLaunch() {
    auto store = AppConfigurationManager::sharedInstance();
    if (!store->isFirstLaunch()) return;
    store->saveDiceCount(5);
    store->saveOneKeyState(true);
    store->saveScratchState(false);
    store->saveSoundState(true);
    // The flag goes last: a launch cut short before it writes the defaults again.
    store->assignFirstLaunch(false);
}

void AppDelegate::doUmessageStat() {
    kit::UsageStats& stats = kit::UsageStats::shared();
    stats.startWithAppKey(PlatformInfo::sharedInstance()->umessageKey().value_or(""),
                          kUsageStatsReportPolicy, kUsageStatsChannelId);
    stats.setAppVersion(kit::Bundle::main().shortVersionString());
}

void AppDelegate::registerWeixin() {
    kit::ChatShareClient::registerApp(PlatformInfo::sharedInstance()->weChatAppID().value_or(""));
}

// ---- Start-up, second half ----

bool AppDelegate::normalLaunchDidFinishLaunchingWithOptions(
    const kit::LaunchOptions& launchOptions) {
    registerUmessage(launchOptions);
    requestAppInstalled();

    nav_->setViewControllers({kit::make<JGPChooseViewController>()}, false);

    if (launchOptions.is_object()) {
        auto payload = launchOptions.find(kit::kLaunchOptionsRemoteNotificationKey);
        if (payload != launchOptions.end() && !payload->is_null()) doRemotePushDict(*payload);
    }
    return true;
}

void AppDelegate::registerUmessage(const kit::LaunchOptions& launchOptions) {
    UMessageLaunchingWithOptions(launchOptions);
}

void AppDelegate::UMessageLaunchingWithOptions(const kit::LaunchOptions& launchOptions) {
    kit::PushClient& push = kit::PushClient::shared();
    push.startWithAppKey(PlatformInfo::sharedInstance()->umessageKey().value_or(""), launchOptions);
    if (kit::compareVersions(systemVersion(), "8.0") < 0) {
        push.registerForRemoteNotificationTypes(kAllNotificationTypes);
    } else {
        push.registerWithUserNotificationSettings(kAllNotificationTypes, {});
    }
    push.setLogEnabled(true);
}

void AppDelegate::requestAppInstalled() {}

void AppDelegate::operationAppInstallDidFinish(const std::shared_ptr<CommonOperation>&,
                                               const kit::OptError& error) {
    if (!error) AppConfigurationManager::sharedInstance()->assignActiveRecord(true);
}

// ---- Open-URL call-backs ----

bool AppDelegate::handleOpenURL(kit::Application&, const std::string& url) {
    return kit::ChatShareClient::handleOpenURL(url, this);
}

bool AppDelegate::openURL(kit::Application&, const std::string& url,
                          const std::string& sourceApplication, const kit::Json&) {
    if (sourceApplication == kQQSourceApplication || sourceApplication == kQQPadSourceApplication) {
        return kit::QQShareClient::handleOpenURL(url);
    }
    if (sourceApplication == kWeChatSourceApplication) {
        return kit::ChatShareClient::handleOpenURL(url, this);
    }
    return false;
}

// ---- Push ----

void AppDelegate::didReceiveRemoteNotification(kit::Application&, const kit::Json& payload) {
    doRemotePushDict(payload);
}

void AppDelegate::didRegisterForRemoteNotifications(kit::Application&,
                                                    const std::string& deviceToken) {
    kit::PushClient::shared().registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(kit::Application&, const kit::Error&) {}

void AppDelegate::doRemotePushDict(const kit::Json& payload) {
    auto manager = PushNotoficationManager::sharedInstance();
    const int64_t key = manager->addPushInfoWithTimeKey(payload);
    kit::Application& application = kit::Application::shared();
    if (application.applicationState() == kit::ApplicationState::Active) {
        manager->showAlertView(key);
    } else {
        manager->handleRemoteNotification(static_cast<double>(key));
    }
    application.setApplicationIconBadgeNumber(0);
}

void AppDelegate::onReq(const kit::ChatRequest&) {}

void AppDelegate::onResp(const kit::ChatResponse&) {}
