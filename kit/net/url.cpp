#include "kit/net/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "kit/net/http_module.h"
#include "kit/net/http_module_loader.h"

namespace kit {
namespace {

// Addresses are read by libcurl's URL parser, from the HTTP module; without it none is read.
struct UrlHandleDeleter {
    void operator()(CURLU* h) const { net_detail::httpModule()->url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

UrlHandle newHandle() {
    const HttpModule* curl = net_detail::httpModule();
    return UrlHandle(curl ? curl->url() : nullptr);
}

CURLUcode set(CURLU* h, CURLUPart which, const char* value, unsigned flags) {
    return net_detail::httpModule()->url_set(h, which, value, flags);
}

bool hasSpaceOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

std::optional<std::string> part(CURLU* h, CURLUPart which, unsigned flags = 0) {
    const HttpModule* curl = net_detail::httpModule();
    char* out = nullptr;
    if (curl->url_get(h, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string value(out);
    curl->free(out);
    return value;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::optional<Url> fromHandle(CURLU* h) {
    Url url;
    auto host = part(h, CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    // Host names compare without case; the normalised text has them in lower case.
    std::string lowerHost = lower(*host);
    if (lowerHost != *host && set(h, CURLUPART_HOST, lowerHost.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto text = part(h, CURLUPART_URL);
    auto scheme = part(h, CURLUPART_SCHEME);
    if (!text || !scheme) return std::nullopt;
    url.text = *text;
    url.scheme = lower(*scheme);
    url.host = lower(*host);
    if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']')
        url.host = url.host.substr(1, url.host.size() - 2);
    if (auto port = part(h, CURLUPART_PORT, CURLU_DEFAULT_PORT))
        url.port = std::atoi(port->c_str());
    std::string path = part(h, CURLUPART_PATH).value_or(std::string());
    if (path.empty()) path.push_back('/');
    url.path = std::move(path);
    url.query = part(h, CURLUPART_QUERY).value_or("");
    return url;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || hasSpaceOrControl(text)) return std::nullopt;
    UrlHandle h = newHandle();
    if (!h) return std::nullopt;
    std::string copy(text);
    if (set(h.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return fromHandle(h.get());
}

std::optional<Url> Url::parseHttp(std::string_view text) {
    auto url = parse(text);
    if (!url || !url->isHttp()) return std::nullopt;
    return url;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    if (hasSpaceOrControl(reference)) return std::nullopt;
    UrlHandle h = newHandle();
    if (!h) return std::nullopt;
    if (set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    std::string ref(reference);
    // Setting a relative address on a handle that holds an absolute one resolves it.
    if (set(h.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return fromHandle(h.get());
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xf]);
        }
    }
    return out;
}

}  // namespace kit
