#include "launchad/RWADLaunchStarsInfo.h"

#include "launchad/DataBaseManager.h"
#include "ui/DataConverting.h"

namespace {

// The value under the key when it is a JSON string.
std::optional<std::string> textOf(const kit::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// What the cache writes for a missing text.
constexpr const char* kMissingText = "(null)";

std::optional<std::string> columnTextOf(const DataBaseStatement& row, const char* column) {
    std::optional<std::string> text = row.columnText(column);
    if (text && *text == kMissingText) return std::nullopt;
    return text;
}

}  // namespace

RWADLaunchStarsInfo::RWADLaunchStarsInfo()
    : adStatistics_(RWADStatistics::adStatisticsWithUrl(std::nullopt)),
      adStatisticsClick_(RWADStatistics::adStatisticsWithUrl(std::nullopt)) {}

RWADLaunchStarsInfoPtr RWADLaunchStarsInfo::itemFromDictionary(const kit::Json& value) {
    if (!value.is_object()) return nullptr;
    auto ad = make();
    ad->ggID_ = intData(value, "ggid");
    ad->subject_ = textOf(value, "subject");
    ad->imageString_ = textOf(value, "img");
    ad->staticSeconds_ = intData(value, "static");
    ad->url_ = textOf(value, "url");
    ad->startTime_ = intData(value, "startime");
    ad->endTime_ = intData(value, "endtime");
    ad->adStatistics_ = RWADStatistics::adStatisticsWithUrl(textOf(value, "pinurl"));
    ad->adStatisticsClick_ = RWADStatistics::adStatisticsWithUrl(textOf(value, "clickpingurl"));
    ad->isNow_ = boolData(value, "isnow");
    return ad;
}

std::optional<RWADLaunchStarsInfoList> RWADLaunchStarsInfo::listFromDictionary(
    const kit::Json& value) {
    if (!value.is_array()) return std::nullopt;
    RWADLaunchStarsInfoList list;
    for (const kit::Json& element : value) {
        if (auto ad = itemFromDictionary(element)) list.push_back(std::move(ad));
    }
    if (list.empty()) return std::nullopt;
    return list;
}

RWADLaunchStarsInfoPtr RWADLaunchStarsInfo::itemFromResultSet(const DataBaseStatement& row) {
    auto ad = make();
    ad->ggID_ = row.columnInt64("ggid");
    ad->subject_ = columnTextOf(row, "subject");
    ad->imageString_ = columnTextOf(row, "img");
    ad->staticSeconds_ = row.columnInt64("static");
    ad->url_ = columnTextOf(row, "url");
    ad->startTime_ = row.columnInt64("startime");
    ad->endTime_ = row.columnInt64("endtime");
    ad->adStatistics_ = RWADStatistics::adStatisticsWithUrl(columnTextOf(row, "pinurl"));
    ad->adStatisticsClick_ = RWADStatistics::adStatisticsWithUrl(columnTextOf(row, "clickurl"));
    if (row.columnText("img") != kMissingText) {
        if (std::optional<std::string> bytes = row.columnBlob("imgData")) {
            ad->image_ = kit::Image::decode(std::string_view(*bytes));
        }
    }
    ad->isNow_ = false;
    return ad;
}
