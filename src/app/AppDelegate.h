// The application delegate: start-up in two halves, the open-URL call-backs of the share apps and
// the push entry points.
//
// The first half (didFinishLaunching) prepares the shared services, builds the one window with the
// one navigation controller of the app and makes the start-up ad screen its root (the start-up ads
// feature makes that screen: app/AppEntries.h). The ad screen
// calls the hand-over call-back when it is done; the second half then starts the push client,
// makes the home menu the navigation root and hands a payload that launched the app to the push
// handling.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/TZAppInstalledOperation.h"
#include "kit/foundation/error.h"
#include "kit/foundation/json.h"
#include "kit/services/chat_share.h"
#include "kit/ui/application.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/responder.h"
#include "kit/ui/window.h"

class AppDelegate : public kit::Responder,
                    public kit::ApplicationDelegate,
                    public kit::ChatShareDelegate,
                    public AppInstalledProtocol {
  public:
    // The source applications whose open-URL call-backs are routed.
    static constexpr const char* kQQSourceApplication = "com.tencent.mqq";
    static constexpr const char* kQQPadSourceApplication = "com.tencent.mipadqq";
    static constexpr const char* kWeChatSourceApplication = "com.tencent.xin";
    // The usage-statistics channel and report policy.
    static constexpr const char* kUsageStatsChannelId = "52746";
    static constexpr int kUsageStatsReportPolicy = 1;

    explicit AppDelegate(kit::MakeKey key);
    ~AppDelegate() override;

    // The shared application's delegate when it is an AppDelegate; null otherwise.
    static std::shared_ptr<AppDelegate> current();

    // The app's only window, and the navigation controller that carries every screen.
    const kit::WindowPtr& window() const { return window_; }
    void setWindow(kit::WindowPtr window) { window_ = std::move(window); }
    const kit::NavigationControllerPtr& nav() const { return nav_; }
    void setNav(kit::NavigationControllerPtr nav) { nav_ = std::move(nav); }

    // ---- Start-up ----
    // The first half; answers true.
    bool didFinishLaunching(kit::Application& application,
                            const kit::LaunchOptions& launchOptions) override;
    // The second half, run by the hand-over call-back; answers true.
    bool normalLaunchDidFinishLaunchingWithOptions(const kit::LaunchOptions& launchOptions);
    // First launch of this app version: the default game settings.
    void firstLaunch();
    void doUmessageStat();
    void registerWeixin();
    void registerUmessage(const kit::LaunchOptions& launchOptions);
    void UMessageLaunchingWithOptions(const kit::LaunchOptions& launchOptions);
    void requestAppInstalled();

    // The install report's call-back: sets the activation flag when there is no error.
    void operationAppInstallDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                      const kit::OptError& error) override;

    // ---- Open-URL call-backs ----
    bool handleOpenURL(kit::Application& application, const std::string& url) override;
    bool openURL(kit::Application& application, const std::string& url,
                 const std::string& sourceApplication, const kit::Json& annotation) override;

    // ---- Push ----
    void didReceiveRemoteNotification(kit::Application& application,
                                      const kit::Json& payload) override;
    void didRegisterForRemoteNotifications(kit::Application& application,
                                           const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(kit::Application& application,
                                                 const kit::Error& error) override;
    // Files the payload with the push handler; in the foreground asks first, otherwise acts on it
    // at once. Clears the icon's badge.
    void doRemotePushDict(const kit::Json& payload);

    // ---- The chat app's call-backs (nothing to do) ----
    void onReq(const kit::ChatRequest& request) override;
    void onResp(const kit::ChatResponse& response) override;

    // The system version that selects the push registration form ("8.0" and later: user-
    // notification settings). The device's own unless a test set one.
    static std::string systemVersion();
    static void setSystemVersionForTesting(std::string version);

  private:
    kit::WindowPtr window_;
    kit::NavigationControllerPtr nav_;
};
