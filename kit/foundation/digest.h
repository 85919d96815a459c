// Digests and encodings (GLib, which the program has loaded anyway).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);
// Standard Base64 alphabet with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Accepts padded or unpadded text and ignores white space; none on any other character.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace kit
