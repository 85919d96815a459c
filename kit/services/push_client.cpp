/*
 * Keeps, under one mutex, what the app tells a single shared push client. Each setter writes its
 * field inside a scoped lock, then records the call in the call log once the lock is released.
 * Each getter returns a copy taken under the lock. resetForTesting, also given to SharedInstance
 * as its second function, restores the never-started state and empties the log.
 */
#include "kit/services/push_client.h"

#include "kit/foundation/shared_instance.h"

namespace kit {

namespace {
// Two lower-case digits per byte, high nibble first: byte 0x3A gives "3a", and empty input gives
// an empty string. Reading each byte as unsigned char keeps both indexes within 0–15.
std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 0x0f]);
    }
    return hex;
}
}  // namespace

PushClient& PushClient::shared() {
    // The constructor is private, so the factory builds the client with new inside the member
    // lambda.
    static constexpr SharedInstance<PushClient> shared{
        [] { return std::shared_ptr<PushClient>(new PushClient()); },
        [](PushClient& client) { client.resetForTesting(); }};
    return *shared.get();
}

void PushClient::startWithAppKey(const std::string& appKey, const Json& launchOptions) {
    {
        // The lock covers only the fields; the call is logged after it is released.
        std::lock_guard lock(mutex_);
        started_ = true;
        appKey_ = appKey;
        launchOptions_ = launchOptions;
    }
    log_.record("startWithAppKey", {{"appKey", appKey}, {"launchOptions", launchOptions}});
}

void PushClient::registerForRemoteNotificationTypes(int types) {
    {
        std::lock_guard lock(mutex_);
        // Both registration forms write types_, so registeredTypes reports whichever ran last.
        types_ = types;
    }
    log_.record("registerForRemoteNotificationTypes", {{"types", types}});
}

void PushClient::registerWithUserNotificationSettings(int types,
                                                      const std::vector<std::string>& categories) {
    {
        std::lock_guard lock(mutex_);
        types_ = types;
    }
    log_.record("registerWithUserNotificationSettings",
                {{"types", types}, {"categories", categories}});
}

void PushClient::setLogEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        logEnabled_ = enabled;
    }
    log_.record("setLogEnabled", {{"enabled", enabled}});
}

void PushClient::registerDeviceToken(std::string_view token) {
    // Encoded before taking the lock; only the store is guarded.
    std::string hex = toHex(token);
    {
        std::lock_guard lock(mutex_);
        deviceTokenHex_ = hex;
    }
    log_.record("registerDeviceToken", {{"token", hex}});
}

bool PushClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::string PushClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

Json PushClient::launchOptions() const {
    std::lock_guard lock(mutex_);
    return launchOptions_;
}

std::optional<int> PushClient::registeredTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

bool PushClient::logEnabled() const {
    std::lock_guard lock(mutex_);
    return logEnabled_;
}

std::string PushClient::deviceTokenHex() const {
    std::lock_guard lock(mutex_);
    return deviceTokenHex_;
}

void PushClient::resetForTesting() {
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        appKey_.clear();
        // A null Json, the same value the launch options hold before any start.
        launchOptions_ = nullptr;
        types_.reset();
        logEnabled_ = false;
        deviceTokenHex_.clear();
    }
    // The log is cleared outside the lock, the same way the setters record to it.
    log_.clear();
}

}  // namespace kit
