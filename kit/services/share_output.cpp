#include "kit/services/share_output.h"

#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/date_text.h"

namespace kit {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return out;
}

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string sharesDir() {
    return AppHome::cachesDir() + "/shares";
}

std::optional<std::string> writeSharedItem(const std::string& destination, const std::string& kind,
                                           const std::string& extension, std::string_view bytes) {
    const std::string dir = sharesDir();
    if (!makeDirectories(dir)) return std::nullopt;
    const std::string stem =
        dir + "/" + formatDate(Clock::current().wallNow(), "yyyyMMdd-HHmmss", {}, "en_US_POSIX") +
        "-" + destination + "-" + kind;
    std::string path = stem + "." + extension;
    for (int n = 2; fileExists(path); ++n) path = stem + "-" + std::to_string(n) + "." + extension;
    if (!writeFileAtomically(path, bytes)) return std::nullopt;
    return path;
}

std::optional<std::string> pictureExtension(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "png";
    return std::nullopt;
}

std::optional<CallbackUrl> CallbackUrl::parse(std::string_view text) {
    const size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    CallbackUrl url;
    url.scheme = lowerCase(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);
    const size_t queryStart = rest.find('?');
    std::string_view beforeQuery = rest.substr(0, queryStart);
    url.host = lowerCase(beforeQuery.substr(0, beforeQuery.find('/')));
    if (queryStart != std::string_view::npos) {
        std::string_view query = rest.substr(queryStart + 1);
        query = query.substr(0, query.find('#'));
        while (!query.empty()) {
            const size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            if (!pair.empty()) {
                const size_t eq = pair.find('=');
                std::string key = percentDecode(pair.substr(0, eq));
                std::string value = eq == std::string_view::npos
                                        ? std::string()
                                        : percentDecode(pair.substr(eq + 1));
                url.query.emplace(std::move(key), std::move(value));
            }
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    return url;
}

std::string CallbackUrl::value(const std::string& key, const std::string& fallback) const {
    auto it = query.find(key);
    return it == query.end() ? fallback : it->second;
}

}  // namespace kit
