// The app server's lists as the request layer hands them over: the reply text cleaned and read as
// JSON, then the start-up ad list and the feed's content list made from it by their operations,
// and every ad and item looked at as the ad cache's update and the feed's rows look at them.
#include "content/CMSGetContentListOperation.h"
#include "fuzz_support.h"
#include "kit/net/json_reader.h"
#include "launchad/RWGetLaunchInfoOperation.h"
#include "net/JSONStringEscapeCharacterEliminating.h"

namespace {
void lookAt(const std::optional<RWADLaunchStarsInfoList>& list) {
    if (!list) return;
    for (const RWADLaunchStarsInfoPtr& ad : *list) {
        FUZZ_CHECK(ad && ad->adStatistics() && ad->adStatisticsClick());
        RWADLaunchInfo::existStarInfo(ad->copy(), *list);
        RWADLaunchInfo::checkAndDownload(ad->imageString(), ad->imageString(), nullptr, nullptr);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = eliminateEscapeCharacter(fuzz::text(data, size)).value_or("");
    const kit::JsonReading reading = kit::readJson(text, {.allowMalformedUnicode = true});
    if (!reading) return 0;

    static const auto ads = kit::make<RWGetLaunchInfoOperation>();
    ads->generateResponse(&reading.value);
    if (const RWADLaunchInfoPtr& info = ads->launchInfo()) {
        lookAt(info->stars());
        lookAt(info->suspends());
        const RWADLaunchInfoPtr copy = info->copy();
        FUZZ_CHECK(copy->stars().has_value() == info->stars().has_value());
    }

    static const auto feed = kit::make<CMSGetContentListOperation>();
    feed->generateResponse(&reading.value);
    if (const CMSContentListPtr& list = feed->contentList()) {
        FUZZ_CHECK(!list->empty());
        for (const auto& item : *list) {
            FUZZ_CHECK(item != nullptr);
            item->firstCoverImageUrl();
        }
    }
    return 0;
}
