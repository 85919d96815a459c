// Work cut short by a kill at a chosen moment: in a child process that is killed (SIGKILL, as by
// kill -9) right after its Nth file has reached the disk (the rename that ends each atomic write),
// so that a test can look at what such a kill leaves behind.
#pragma once

#include <functional>

namespace pgtest {

enum class CutShort { Killed, Finished };

// Runs `work` in a child process killed right after its `writes`-th file reached the disk; Finished
// when it made fewer writes and ended. Nothing of the child's memory comes back: only its files.
// Let the test's shared instances go first (their copies in the child would otherwise be written
// back over the child's files afterwards).
CutShort runKilledAfterWrites(int writes, const std::function<void()>& work);

}  // namespace pgtest
