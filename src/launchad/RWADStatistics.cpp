#include "launchad/RWADStatistics.h"

#include <cstdint>
#include <string_view>

#include "app/AppConfigurationManager.h"
#include "kit/foundation/clock.h"
#include "kit/net/ping.h"
#include "kit/net/url.h"
#include "kit/ui/screen.h"

namespace {

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

RWADStatistics::RWADStatistics(std::optional<std::string> pingUrl)
    : adStatisticsUrl_(std::move(pingUrl)) {}

std::optional<std::string> RWADStatistics::generateCurrentUrl() const {
    auto store = AppConfigurationManager::sharedInstance();
    const std::string codeId = kit::percentEncode(store->getImei().value_or(""));
    const std::string appId = kit::percentEncode(store->appID().value_or(""));
    const kit::Screen& screen = kit::Screen::main();
    const auto width = static_cast<int64_t>(screen.bounds().width() * screen.scale());
    const auto height = static_cast<int64_t>(screen.bounds().height() * screen.scale());
    const std::string resolution = std::to_string(width) + "x" + std::to_string(height);
    const std::string time =
        std::to_string(static_cast<int64_t>(kit::Clock::current().wallNow()));

    if (!adStatisticsUrl_) return std::nullopt;
    std::string url = *adStatisticsUrl_;
    replaceAll(url, "{time}", time);
    replaceAll(url, "{codeid}", codeId);
    replaceAll(url, "{uid}", "");
    replaceAll(url, "{appid}", appId);
    replaceAll(url, "{resolution}", resolution);
    return url;
}

void RWADStatistics::visitOnce() const {
    if (std::optional<std::string> url = generateCurrentUrl()) kit::sendPing(*url);
}
