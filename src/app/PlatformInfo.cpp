/*
 * Loads the app's outside-library ids and keys once, lazily, from PlatformInfo.plist in the main
 * bundle into a shared instance. Reading starts from an empty dictionary, so a missing file, or
 * one that is not a dictionary, leaves every text none and isForAppStore false.
 */
#include "app/PlatformInfo.h"

#include "kit/foundation/bundle.h"
#include "kit/foundation/property_list.h"
#include "kit/foundation/shared_instance.h"

namespace {

constinit kit::SharedInstance<PlatformInfo> sharedInfo{[] {
    auto info = std::make_shared<PlatformInfo>();
    info->readPlatformInfoFromPlistFie();
    return info;
}};

// A key that is absent or holds a non-text value gives none, not an empty string.
PlatformInfo::Text textEntry(const kit::Value& dict, const char* key) {
    const kit::Value* v = dict.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

}  // namespace

std::shared_ptr<PlatformInfo> PlatformInfo::sharedInstance() {
    return sharedInfo.get();
}

void PlatformInfo::resetSharedInstanceForTesting() {
    kit::SharedInstance<PlatformInfo>::reset();
}

void PlatformInfo::readPlatformInfoFromPlistFie() {
    kit::Value dict;
    if (auto path = kit::Bundle::main().pathForResource("PlatformInfo", "plist")) {
        if (auto plist = kit::loadPropertyList(*path); plist && plist->isDictionary()) {
            dict = std::move(*plist);
        }
    }
    kovanVistraAppKey_ = textEntry(dict, "KovanVistraAppKey");
    weChatAppID_ = textEntry(dict, "WeChatAppID");
    qZoneAppID_ = textEntry(dict, "QZoneAppID");
    weiboAppKey_ = textEntry(dict, "WeiboAppKey");
    const kit::Value* store = dict.find("IsForAppStore");
    // Only an absent entry forces false; a present one is read through asBool whatever its type.
    isForAppStore_ = store && store->asBool();
    umessageKey_ = textEntry(dict, "UMessageKey");
    dmPlaceBannerID_ = textEntry(dict, "DMPlaceBannerID");
    dmPublisherID_ = textEntry(dict, "DMPublisherID");
    dmPlaceLaunchScreenID_ = textEntry(dict, "DMPlaceLaunchScreenID");
}
