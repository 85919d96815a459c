// The console lines logged while it lives (kit::logLine), in place of standard error.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/log.h"

namespace pgtest {

class CapturedLog {
  public:
    CapturedLog() {
        kit::setLogSinkForTesting([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() { kit::setLogSinkForTesting(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pgtest
