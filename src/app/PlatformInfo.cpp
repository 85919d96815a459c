#include "app/PlatformInfo.h"

#include <mutex>

#include "kit/foundation/bundle.h"
#include "kit/foundation/property_list.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PlatformInfo>& sharedSlot() {
    static std::shared_ptr<PlatformInfo> instance;
    return instance;
}

PlatformInfo::Text textEntry(const kit::Value& dict, const char* key) {
    const kit::Value* v = dict.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

}  // namespace

std::shared_ptr<PlatformInfo> PlatformInfo::sharedInstance() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<PlatformInfo>();
        slot->readPlatformInfoFromPlistFie();
    }
    return slot;
}

void PlatformInfo::resetSharedInstanceForTesting() {
    std::lock_guard lock(sharedMutex());
    sharedSlot().reset();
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
    isForAppStore_ = store && store->asBool();
    umessageKey_ = textEntry(dict, "UMessageKey");
    dmPlaceBannerID_ = textEntry(dict, "DMPlaceBannerID");
    dmPublisherID_ = textEntry(dict, "DMPublisherID");
    dmPlaceLaunchScreenID_ = textEntry(dict, "DMPlaceLaunchScreenID");
}
