#include "launchad/RWADLaunchInfo.h"

#include "kit/foundation/runloop.h"
#include "kit/net/image_loader.h"
#include "launchad/RWADLaunchInfoDatabaseManager.h"

namespace {

std::optional<RWADLaunchStarsInfoList> copyOf(const std::optional<RWADLaunchStarsInfoList>& list) {
    if (!list) return std::nullopt;
    RWADLaunchStarsInfoList copies;
    copies.reserve(list->size());
    for (const auto& ad : *list) copies.push_back(ad ? ad->copy() : nullptr);
    return copies;
}

const kit::Json& member(const kit::Json& object, const char* key) {
    static const kit::Json missing;
    auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

}  // namespace

RWADLaunchInfo::RWADLaunchInfo() = default;

RWADLaunchInfoPtr RWADLaunchInfo::itemFromDictionary(const kit::Json& value) {
    if (!value.is_object()) return nullptr;
    auto info = make();
    info->stars_ = RWADLaunchStarsInfo::listFromDictionary(member(value, "stars"));
    info->suspends_ = RWADLaunchStarsInfo::listFromDictionary(member(value, "suspend"));
    return info;
}

RWADLaunchInfoPtr RWADLaunchInfo::copy() const {
    auto info = make();
    info->stars_ = copyOf(stars_);
    info->suspends_ = copyOf(suspends_);
    return info;
}

void RWADLaunchInfo::backgroundCheckUpdate() const {
    RWADLaunchInfoPtr list = copy();
    kit::dispatch::global().async([list] { list->checkUpdate(); });
}

void RWADLaunchInfo::checkUpdate() {
    auto database = RWADLaunchInfoDatabaseManager::sharedInstance();
    const RWADLaunchInfoPtr old = database->oldLauchAD();
    const RWADLaunchStarsInfoList oldStars = old->stars().value_or(RWADLaunchStarsInfoList{});

    RWADLaunchStarsInfoList downloads;
    if (stars_) {
        for (const auto& ad : *stars_) {
            RWADLaunchStarsInfoPtr cached = existStarInfo(ad, oldStars);
            if (!cached || checkAndDownload(cached->imageString(), ad->imageString(),
                                            cached->image(), ad->image())) {
                downloads.push_back(ad);
            } else {
                ad->setImage(cached->image());
            }
        }
    }

    database->renewDataIntoTableWithStarInfo(stars_.value_or(RWADLaunchStarsInfoList{}));
    database->renewSuspendDataIntoTableWithStarInfo(
        suspends_.value_or(RWADLaunchStarsInfoList{}));

    for (const auto& ad : downloads) {
        if (ad->imageString()) downloadFromUrl(*ad->imageString(), ad->ggID());
    }
}

RWADLaunchStarsInfoPtr RWADLaunchInfo::existStarInfo(const RWADLaunchStarsInfoPtr& starInfo,
                                                     const RWADLaunchStarsInfoList& oldStarList) {
    if (!starInfo) return nullptr;
    for (const auto& old : oldStarList) {
        if (old && old->ggID() == starInfo->ggID()) return old;
    }
    return nullptr;
}

bool RWADLaunchInfo::checkAndDownload(const std::optional<std::string>& oldUrl,
                                      const std::optional<std::string>& newUrl,
                                      const kit::ImagePtr& oldImage,
                                      const kit::ImagePtr& /*newImage*/) {
    if (!oldImage) return true;
    if (!oldUrl) return true;
    return oldUrl != newUrl;
}

void RWADLaunchInfo::downloadFromUrl(const std::string& url, int64_t ggID) {
    // The picture goes to the database of its time, whatever happens to the shared one meanwhile.
    auto database = RWADLaunchInfoDatabaseManager::sharedInstance();
    kit::ImageDownloader::shared().downloadImage(
        url, [database, ggID](kit::ImagePtr image, const std::string& /*data*/,
                              kit::OptError error, bool finished) {
            if (image && !error && finished) database->updateStarImage(image, ggID);
        });
}
