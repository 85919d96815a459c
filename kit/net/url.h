// Web addresses: parsing, normalising and resolving relative references. Only addresses with a
// scheme and a host are accepted; the network layer further limits itself to http and https.
// Addresses are read by libcurl: the first one read loads the HTTP module (kit/net/http_module.h),
// and without that module no address is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct Url {
    std::string text;    // the normalised address
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 addresses without brackets
    int port = 0;        // the explicit port, else the scheme's default (0 when it has none)
    std::string path;    // "/" at least
    std::string query;   // without the "?"; empty when there is none

    // None for text that is not an absolute address with a host, or that holds white space or
    // control characters.
    static std::optional<Url> parse(std::string_view text);
    // As parse, and the scheme must be http or https.
    static std::optional<Url> parseHttp(std::string_view text);

    // A reference (absolute, or relative to this address) made absolute.
    std::optional<Url> resolve(std::string_view reference) const;

    bool isHttp() const { return scheme == "http" || scheme == "https"; }
    bool isSecure() const { return scheme == "https"; }
};

// The text as one component of an address (a query value, a path segment): every byte but the
// unreserved characters A-Z a-z 0-9 - . _ ~ becomes %XX, so the text cannot add a separator.
std::string percentEncode(std::string_view text);

}  // namespace kit
