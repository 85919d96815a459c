// Console log: one line per call, to standard error.
#pragma once

#include <functional>
#include <string>

namespace kit {

void logLine(const std::string& line);
// Captures the lines instead of writing them (nullptr = back to standard error).
void setLogSinkForTesting(std::function<void(const std::string&)> sink);

}  // namespace kit
