// Hexadecimal forms of texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The characters written in `hex` as groups of "0x" and two hexadecimal digits ("0x41" -> "A"):
// from position 2, every fourth position of the text gives one character whose code is the number
// read there. None when the text has fewer than 3 characters.
std::optional<std::string> stringFromHexString(std::string_view hex);

// Each UTF-16 unit of the text as "0x%x" (lower-case hex, no leading zeros), concatenated.
std::string stringToHex(std::string_view text);
