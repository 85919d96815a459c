// JSON values. Objects keep their keys in insertion order, which request parameters rely on.
#pragma once

#include <nlohmann/json.hpp>

namespace kit {
using Json = nlohmann::ordered_json;
}  // namespace kit
