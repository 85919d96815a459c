// The ad area: the app server's start-up ad list ("app/index", plain fields "appid", "openid" and
// "type"), the statistics pings the ads name, and the ads' pictures and pages on the site.
//
// The list holds two start-up ads and one ad of the second list, each valid from a day before the
// request to thirty days after it:
//   501 "骰子之夜"   isnow, shown 3 seconds, with a page: the ad a launch without cache waits for
//   502 "红包雨来啦" shown 5 seconds, without a page
//   601 (the second list, "suspend"), shown nowhere
// Their pictures are the bundle's SVG pictures ad_dice_night and ad_red_envelope_rain. Each ad's
// impression and click pings come back to api/ads/ping with every placeholder of the templates,
// so the request log shows what the app filled in.
//
// Options::adListDelay holds the list's answer back (a slow server); Options::adSeconds gives every
// ad another display time.
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "devserver/dev_server.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/bundle.h"

namespace devserver {
namespace {

struct SampleAd {
    long ggid;
    const char* subject;
    const char* picture;  // a bundle picture
    long seconds;
    bool isNow;
    bool hasPage;
};

const SampleAd kStars[] = {
    {501, "骰子之夜", "ad_dice_night", 3, true, true},
    {502, "红包雨来啦", "ad_red_envelope_rain", 5, false, false},
};
const SampleAd kSuspend{601, "红包雨来啦", "ad_red_envelope_rain", 5, false, false};

constexpr long kDay = 86400;

const SampleAd* adNumbered(const std::string& text) {
    for (const SampleAd& ad : kStars)
        if (std::to_string(ad.ggid) == text) return &ad;
    if (std::to_string(kSuspend.ggid) == text) return &kSuspend;
    return nullptr;
}

std::string pingTemplate(const Request& r, const char* kind, long ggid) {
    return r.origin + "/api/ads/ping?kind=" + kind + "&ggid=" + std::to_string(ggid) +
           "&time={time}&codeid={codeid}&uid={uid}&appid={appid}&resolution={resolution}";
}

kit::Json adJson(const Request& r, const SampleAd& ad, long seconds) {
    const long now = static_cast<long>(std::time(nullptr));
    const std::string id = std::to_string(ad.ggid);
    return {
        {"ggid", ad.ggid},
        {"subject", ad.subject},
        {"img", r.origin + "/site/ads/" + id + ".svg"},
        {"static", seconds >= 0 ? seconds : ad.seconds},
        {"url", ad.hasPage ? r.origin + "/site/ads/" + id + ".html" : ""},
        {"startime", now - kDay},
        {"endtime", now + 30 * kDay},
        {"pinurl", pingTemplate(r, "show", ad.ggid)},
        {"clickpingurl", pingTemplate(r, "click", ad.ggid)},
        {"isnow", ad.isNow ? 1 : 0},
    };
}

std::string adPage(const SampleAd& ad) {
    return std::string(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>") +
           ad.subject +
           "</title><style>body{margin:0;font-family:sans-serif;background:#1d4ed8;color:#fff;"
           "text-align:center}h1{margin:48px 16px 12px;font-size:30px}p{font-size:17px}"
           "</style></head><body><h1>" +
           ad.subject + "</h1><p>周五晚八点，带上骰子来聚会。</p></body></html>";
}

}  // namespace

void installAdRoutes(Routes& routes) {
    const double delay = routes.options().adListDelay;
    const long seconds = routes.options().adSeconds;

    routes.api("/api/app/index", [delay, seconds](const Request& r) {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        kit::Json stars = kit::Json::array();
        for (const SampleAd& ad : kStars) stars.push_back(adJson(r, ad, seconds));
        return Routes::success(
            {{"stars", stars}, {"suspend", kit::Json::array({adJson(r, kSuspend, seconds)})}});
    });

    routes.get(R"(/api/ads/ping)", [](const Request&, httplib::Response& res) {
        res.status = 204;
    });

    routes.get(R"(/site/ads/(\d+)\.svg)", [](const Request& r, httplib::Response& res) {
        const SampleAd* ad = adNumbered(r.matches.size() > 1 ? r.matches[1] : "");
        auto path = ad ? kit::Bundle::main().pathForResource(ad->picture, "svg") : std::nullopt;
        auto bytes = path ? kit::readFile(*path) : std::nullopt;
        if (!bytes) {
            res.status = 404;
            return;
        }
        res.set_content(*bytes, "image/svg+xml");
    });

    routes.get(R"(/site/ads/(\d+)\.html)", [](const Request& r, httplib::Response& res) {
        const SampleAd* ad = adNumbered(r.matches.size() > 1 ? r.matches[1] : "");
        if (!ad || !ad->hasPage) {
            res.status = 404;
            res.set_content("<h1>404</h1>", "text/html; charset=utf-8");
            return;
        }
        res.set_content(adPage(*ad), "text/html; charset=utf-8");
    });
}

}  // namespace devserver
