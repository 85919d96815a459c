#include "support/cut_short.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// In the child: how many more files may reach the disk before the kill (-1: no kill).
int gWritesLeft = -1;

}  // namespace

// Every rename of the test program comes here (this definition comes before the C library's), and
// goes on to the C library's own.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int result = next(from, to);
    if (result == 0 && gWritesLeft > 0 && --gWritesLeft == 0) ::raise(SIGKILL);
    return result;
}

namespace pgtest {

CutShort runKilledAfterWrites(int writes, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        gWritesLeft = writes;
        work();
        ::_exit(0);  // no exit handlers: they would write what the parent's copies hold
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return CutShort::Killed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return CutShort::Finished;
}

}  // namespace pgtest
