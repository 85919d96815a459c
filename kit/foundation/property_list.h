// Property-list files (binary or XML) read and written with libplist.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/value.h"

namespace kit {

enum class PlistFormat { Binary, Xml };

// Any of the formats libplist reads; none when missing or damaged.
std::optional<Value> loadPropertyList(const std::string& path);
std::optional<Value> parsePropertyList(std::string_view bytes);
std::string serializePropertyList(const Value& value, PlistFormat format = PlistFormat::Binary);
// Atomic write (see writeFileAtomically).
bool writePropertyList(const std::string& path, const Value& value,
                       PlistFormat format = PlistFormat::Binary, mode_t mode = 0644);

}  // namespace kit
