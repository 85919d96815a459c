// What the share stand-ins have in common: the folder where the desktop shows what would have been
// shared, and the reading of the call-back addresses that the share apps open.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// <app home>/Library/Caches/shares: one file per share that went through, named
// "<yyyyMMdd-HHmmss>-<destination>-<kind>[-<n>].<ext>" (local time), e.g.
// "20270115-160000-moments-image.jpg" or "20270115-160000-qq-link.txt".
std::string sharesDir();

// Writes one shared item into sharesDir() under a name that no earlier share has; the path, or
// none when it could not be written.
std::optional<std::string> writeSharedItem(const std::string& destination, const std::string& kind,
                                           const std::string& extension, std::string_view bytes);

// ASCII letters lower-cased.
std::string lowerCase(std::string_view text);

// "jpg" or "png" when the data starts like a JPEG or PNG picture; none otherwise.
std::optional<std::string> pictureExtension(std::string_view bytes);

// A call-back address "<scheme>://<host>[/<path>][?<query>]" as the share apps open it. The scheme
// and host are lower-cased; query values are percent-decoded.
struct CallbackUrl {
    std::string scheme;
    std::string host;
    std::map<std::string, std::string> query;

    static std::optional<CallbackUrl> parse(std::string_view text);
    // The query value or `fallback`.
    std::string value(const std::string& key, const std::string& fallback = {}) const;
};

}  // namespace kit
