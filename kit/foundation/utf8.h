// UTF-8 checks for text that comes from outside (files, replies).
#pragma once

#include <string_view>

namespace kit {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace kit
