// The content area: the content server's article list ("v1/content/list", enciphered parameters
// "page" and "page_size") and the content site's article pages and pictures.
//
// Article n (1 is the newest) is sample text (n - 1) modulo the samples; page p of size s holds
// articles (p - 1) * s + 1 to p * s, and a page past the last article comes back empty.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "devserver/content_samples.h"
#include "devserver/dev_server.h"

namespace devserver {
namespace {

constexpr long kFirstContentId = 1000;
constexpr long kNewestPublishTime = 1735689600;  // 2025-01-01 00:00 UTC
constexpr int kDefaultPageSize = 20;
constexpr int kMaxPageSize = 50;

// A decimal parameter; `fallback` when missing, not a number or below 1.
long positiveParam(const Request& r, const char* name, long fallback) {
    auto text = r.param(name);
    if (!text || text->empty() || text->size() > 9) return fallback;
    for (char c : *text)
        if (c < '0' || c > '9') return fallback;
    long value = std::stol(*text);
    return value >= 1 ? value : fallback;
}

const SampleArticle& sampleFor(int number) {
    const auto& samples = sampleArticles();
    return samples[static_cast<size_t>(number - 1) % samples.size()];
}

std::string titleFor(int number) {
    std::string title = sampleFor(number).title;
    int round = (number - 1) / static_cast<int>(sampleArticles().size());
    if (round > 0) title += "（" + std::to_string(round + 1) + "）";
    return title;
}

std::string pageUrl(const Request& r, int number) {
    return r.origin + "/site/articles/" + std::to_string(number) + ".html";
}

std::string pictureUrl(const Request& r, int number) {
    return r.origin + "/site/pictures/" + std::to_string(number) + ".svg";
}

long publishTime(int number) {
    return kNewestPublishTime - static_cast<long>(number - 1) * 86400 * 2;
}

kit::Json item(const Request& r, int number) {
    const SampleArticle& a = sampleFor(number);
    kit::Json tags = kit::Json::array();
    for (const char* t : a.tags) tags.push_back(t);
    kit::Json cover = kit::Json::array();
    if (a.hasCover) cover.push_back(pictureUrl(r, number));
    return {
        {"content_id", kFirstContentId + number},
        {"content_type", 1},
        {"tag", tags},
        {"type_str", a.typeName},
        {"title", titleFor(number)},
        {"desc", a.desc},
        {"author", a.author},
        {"from", a.source},
        {"cover", cover},
        {"comment_status", 1},
        {"publish_at", publishTime(number)},
        {"web_url", pageUrl(r, number)},
        {"relation_type", 0},
    };
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string dateText(long seconds) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

std::string articlePage(const Request& r, int number) {
    const SampleArticle& a = sampleFor(number);
    // Whether the reader came with the app's source mark: shown so that a look at the page tells.
    std::string cookie = r.header("Cookie").value_or("");
    bool marked = cookie.find("srctype=") != std::string::npos;
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
        escapeHtml(titleFor(number)) +
        "</title><style>"
        "body{margin:0;font-family:sans-serif;background:#fbf7f0;color:#222}"
        "header{background:#4fad75;color:#fff;padding:18px 16px}"
        "h1{font-size:22px;margin:0 0 6px}.meta{font-size:13px;opacity:.85}"
        "main{padding:12px 16px 24px}p{font-size:16px;line-height:1.7}"
        "img{width:100%;border-radius:6px;display:block}"
        ".mark{font-size:12px;color:#888;margin-top:18px}"
        "</style></head><body><header><h1>" +
        escapeHtml(titleFor(number)) + "</h1><div class=\"meta\">" + escapeHtml(a.author) + " · " +
        escapeHtml(a.source) + " · " + dateText(publishTime(number)) + "</div></header><main>";
    if (a.hasCover)
        html += "<img src=\"/site/pictures/" + std::to_string(number) + ".svg\" alt=\"\">";
    for (const char* p : a.paragraphs) html += "<p>" + escapeHtml(p) + "</p>";
    html += "<div class=\"mark\" id=\"source-mark\">" +
            std::string(marked ? "来源标记已收到" : "没有来源标记") + "</div></main></body></html>";
    return html;
}

// The article number of a site address's first pattern group; 0 when out of range.
int articleNumber(const Request& r, int count) {
    if (r.matches.size() < 2 || r.matches[1].size() > 6) return 0;
    int number = std::stoi(r.matches[1]);
    return number >= 1 && number <= count ? number : 0;
}

}  // namespace

void installContentRoutes(Routes& routes) {
    const int count = std::max(0, routes.options().articleCount);

    routes.api("/cms/v1/content/list", [count](const Request& r) {
        long page = positiveParam(r, "page", 1);
        long size = std::min<long>(positiveParam(r, "page_size", kDefaultPageSize), kMaxPageSize);
        kit::Json list = kit::Json::array();
        for (long n = (page - 1) * size + 1; n <= page * size && n <= count; ++n)
            list.push_back(item(r, static_cast<int>(n)));
        return Routes::success({{"list", list}});
    });

    routes.get(R"(/site/articles/(\d+)\.html)", [count](const Request& r, httplib::Response& res) {
        int number = articleNumber(r, count);
        if (!number) {
            res.status = 404;
            res.set_content("<h1>404</h1>", "text/html; charset=utf-8");
            return;
        }
        res.set_content(articlePage(r, number), "text/html; charset=utf-8");
    });

    routes.get(R"(/site/pictures/(\d+)\.svg)", [count](const Request& r, httplib::Response& res) {
        int number = articleNumber(r, count);
        if (!number || !sampleFor(number).hasCover) {
            res.status = 404;
            return;
        }
        res.set_content(samplePictureSvg(sampleFor(number), number), "image/svg+xml");
    });
}

}  // namespace devserver
