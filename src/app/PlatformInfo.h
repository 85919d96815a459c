// The ids and keys with which the app registers itself with the outside client libraries (chat
// share, QQ share, push and usage statistics), read once from the bundle file "PlatformInfo.plist".
#pragma once

#include <memory>
#include <optional>
#include <string>

class PlatformInfo {
  public:
    // The one instance; the first call reads the bundle file.
    static std::shared_ptr<PlatformInfo> sharedInstance();
    // Drops the instance, so that the next sharedInstance() reads the bundle file again.
    static void resetSharedInstanceForTesting();

    // Sets the nine properties from the bundle file; a missing entry (or one that is not a text)
    // leaves its property none, and false for isForAppStore.
    void readPlatformInfoFromPlistFie();

    using Text = std::optional<std::string>;

    const Text& kovanVistraAppKey() const { return kovanVistraAppKey_; }
    void setKovanVistraAppKey(Text v) { kovanVistraAppKey_ = std::move(v); }
    const Text& weChatAppID() const { return weChatAppID_; }
    void setWeChatAppID(Text v) { weChatAppID_ = std::move(v); }
    const Text& qZoneAppID() const { return qZoneAppID_; }
    void setQZoneAppID(Text v) { qZoneAppID_ = std::move(v); }
    const Text& weiboAppKey() const { return weiboAppKey_; }
    void setWeiboAppKey(Text v) { weiboAppKey_ = std::move(v); }
    const Text& umessageKey() const { return umessageKey_; }
    void setUmessageKey(Text v) { umessageKey_ = std::move(v); }
    bool isForAppStore() const { return isForAppStore_; }
    void setIsForAppStore(bool v) { isForAppStore_ = v; }
    const Text& dmPlaceLaunchScreenID() const { return dmPlaceLaunchScreenID_; }
    void setDmPlaceLaunchScreenID(Text v) { dmPlaceLaunchScreenID_ = std::move(v); }
    const Text& dmPublisherID() const { return dmPublisherID_; }
    void setDmPublisherID(Text v) { dmPublisherID_ = std::move(v); }
    const Text& dmPlaceBannerID() const { return dmPlaceBannerID_; }
    void setDmPlaceBannerID(Text v) { dmPlaceBannerID_ = std::move(v); }

  private:
    Text kovanVistraAppKey_;
    Text weChatAppID_;
    Text qZoneAppID_;
    Text weiboAppKey_;
    Text umessageKey_;
    bool isForAppStore_ = false;
    Text dmPlaceLaunchScreenID_;
    Text dmPublisherID_;
    Text dmPlaceBannerID_;
};
