// One statistics ping of a start-up ad: the address template the server sent with the ad, filled
// in at the moment of use and fetched once, its answer ignored.
//
// Placeholders, each replaced wherever it occurs, in this order: "{time}" (the current UNIX time
// in whole seconds), "{codeid}" (the device identifier), "{uid}" (nothing), "{appid}" (the app
// id) and "{resolution}" (the screen in pixels, "750x1334"). The values are URL-encoded, so that
// no value can change the address's structure; the template itself is used as the server wrote
// it. Only http and https addresses are fetched.
//
// generateCurrentUrl reads the settings store and the screen: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

class RWADStatistics;
using RWADStatisticsPtr = std::shared_ptr<RWADStatistics>;

class RWADStatistics {
  public:
    static RWADStatisticsPtr adStatisticsWithUrl(std::optional<std::string> url) {
        return std::make_shared<RWADStatistics>(std::move(url));
    }
    // initWithPingUrl:
    explicit RWADStatistics(std::optional<std::string> pingUrl);

    // The template; none when the server sent none.
    const std::optional<std::string>& adStatisticsUrl() const { return adStatisticsUrl_; }
    void setAdStatisticsUrl(std::optional<std::string> url) { adStatisticsUrl_ = std::move(url); }

    // The template with its placeholders filled; none without a template.
    std::optional<std::string> generateCurrentUrl() const;
    // Fills the template afresh and starts one GET of it; returns at once. Nothing is sent
    // without a template or when the filled text is not an http or https address.
    void visitOnce() const;

  private:
    std::optional<std::string> adStatisticsUrl_;
};
