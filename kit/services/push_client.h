// The push-notification service client. On the desktop there is no push service: the client keeps
// what it was told (app key, launch options, the notification types registered, logging, the
// device token) and records every call. Incoming payloads never pass through it; the app handles
// them itself.
//
// Main thread; the state is guarded, so reading it from a test thread is safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/json.h"
#include "kit/services/call_log.h"

namespace kit {

// Kinds of remote notification, combined as bits.
inline constexpr int kNotificationTypeNone = 0;
inline constexpr int kNotificationTypeBadge = 1;
inline constexpr int kNotificationTypeSound = 2;
inline constexpr int kNotificationTypeAlert = 4;

class PushClient {
  public:
    static PushClient& shared();

    // Starts the client. `launchOptions` are the options the app was launched with.
    void startWithAppKey(const std::string& appKey, const Json& launchOptions);
    // The older registration: the kinds of notification wanted.
    void registerForRemoteNotificationTypes(int types);
    // The newer registration: user-notification settings made of the kinds wanted and the action
    // categories (none for an app without actions).
    void registerWithUserNotificationSettings(int types,
                                              const std::vector<std::string>& categories = {});
    void setLogEnabled(bool enabled);
    // The device token that the system gave the app (raw bytes).
    void registerDeviceToken(std::string_view token);

    bool isStarted() const;
    std::string appKey() const;
    Json launchOptions() const;
    // The types of the last registration of either form; none before the first.
    std::optional<int> registeredTypes() const;
    bool logEnabled() const;
    // The last device token, as lower-case hex; empty before the first.
    std::string deviceTokenHex() const;

    // Every call in order. Arguments: startWithAppKey {appKey, launchOptions};
    // registerForRemoteNotificationTypes {types}; registerWithUserNotificationSettings {types,
    // categories}; setLogEnabled {enabled}; registerDeviceToken {token (hex)}.
    CallLog& callLog() { return log_; }

    // Back to a client that was never started, with an empty call log.
    void resetForTesting();

  private:
    PushClient() = default;

    mutable std::mutex mutex_;
    bool started_ = false;
    std::string appKey_;
    Json launchOptions_;
    std::optional<int> types_;
    bool logEnabled_ = false;
    std::string deviceTokenHex_;
    CallLog log_;
};

}  // namespace kit
