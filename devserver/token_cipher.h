// An independent implementation of the request token's cipher (MD5, RC4, Base64), written from
// the wire format for the development server, the tests' fake servers and the tests that check
// what the app sends. It shares no code with the app.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

// MD5 as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);
std::string base64Encode(std::string_view bytes);  // padded
// Accepts text with or without "=" padding; none on a character outside the alphabet.
std::optional<std::string> base64Decode(std::string_view text);

// The cipher text of `plain` under `key` with the given 4-character keyc: keyc followed by the
// Base64 text of the enciphered bytes, "=" removed.
std::string authCode(std::string_view plain, std::string_view key, std::string_view keyc);
// The token field: key, its first six characters, then the cipher text.
std::string makeToken(std::string_view plain, std::string_view key, std::string_view keyc);

struct TokenReading {
    bool deciphered = false;  // a known key opened it, the layout held and the guard matched
    std::string key;          // the key it was made with
    std::string keyc;
    std::string plainText;  // the parameter text
    bool guardMatches = false;
    std::string problem;  // why it was not deciphered
    // The parameter text split at "&" and then at the first "=" of each pair.
    std::vector<std::pair<std::string, std::string>> params;

    std::optional<std::string> param(std::string_view name) const;
};

// Reads a token with the first of the keys that it begins with (key followed by its first six
// characters).
TokenReading decipherToken(std::string_view token, const std::vector<std::string>& keys);

// Splits "a=1&b=2" into pairs.
std::vector<std::pair<std::string, std::string>> splitParams(std::string_view text);

}  // namespace devserver
