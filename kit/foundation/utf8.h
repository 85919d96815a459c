// UTF-8 checks for text that comes from outside (files, replies).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate; others append U+FFFD).
void appendUtf8(std::string& out, char32_t codePoint);

// The longest start of `text` of at most `maxBytes` bytes that ends between two characters: a
// character that the limit would cut is left out whole.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace kit
