// While it lives, no file of the process can grow past `bytes`: a write beyond fails part-way
// (EFBIG) as on a full disk, and the signal that would end the process is ignored.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace pgtest {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(size_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool active() const { return active_; }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int);
    bool active_ = false;
};

}  // namespace pgtest
