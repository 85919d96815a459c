/*
 * Keeps one process-wide list of reset functions: enlist appends to it under a mutex, and
 * resetSharedInstances runs them newest first.
 */
#include "kit/foundation/shared_instance.h"

#include <vector>

namespace kit {

namespace {

struct Enlisted {
    std::mutex mutex;
    std::vector<void (*)()> resets;
};

Enlisted& enlisted() {
    static auto* e = new Enlisted();  // never destroyed, like the instances
    return *e;
}

}  // namespace

namespace shared_instance_detail {

void enlist(void (*reset)()) {
    Enlisted& e = enlisted();
    std::lock_guard lock(e.mutex);
    e.resets.push_back(reset);
}

}  // namespace shared_instance_detail

void resetSharedInstances() {
    std::vector<void (*)()> resets;
    {
        Enlisted& e = enlisted();
        std::lock_guard lock(e.mutex);
        resets = e.resets;
    }
    // The list is copied out, so the resets run outside the lock and one that enlists a new
    // instance does not block on it.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

}  // namespace kit
