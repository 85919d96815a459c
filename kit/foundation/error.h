// Failures travel as values: a domain, an integer code and, where the failure came from a server,
// the reply as user info.
#pragma once

#include <optional>
#include <string>

#include "kit/foundation/json.h"

namespace kit {

struct Error {
    std::string domain;
    long code = 0;
    Json userInfo;            // null when there is none
    std::string description;  // for people; never parsed

    Error() = default;
    Error(std::string domain, long code, Json userInfo = nullptr, std::string description = {})
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)),
          description(std::move(description)) {}
};

// "An error or nil".
using OptError = std::optional<Error>;

}  // namespace kit
