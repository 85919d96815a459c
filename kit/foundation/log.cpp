#include "kit/foundation/log.h"

#include <unistd.h>

#include <mutex>

namespace kit {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

void logLine(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(logMutex());
        sink = logSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    // One write per line, so that lines from several threads do not interleave.
    std::string out = line;
    out += '\n';
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void setLogSinkForTesting(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

}  // namespace kit
