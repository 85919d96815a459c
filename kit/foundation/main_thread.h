// Main-thread-only calls check where they are called from. With PARTYGAME_THREAD_CHECKS (on in
// every build the project makes unless configured off: cmake -DPARTYGAME_THREAD_CHECKS=OFF), a
// call from another thread prints what was called and aborts:
//
//     kit: void kit::View::setFrame(const kit::Rect&) called off the main thread
//
// Without it the check costs nothing. kit's view, layer, control and controller mutators, the run
// loop's draining and HttpTask::start check; a main-thread-only function of the app may too:
//
//     void JGPThing::setScore(int score) {
//         kit::requireMainThread();
//         ...
//     }
#pragma once

#include <source_location>

namespace kit {

// Where a call came from. std::source_location where the standard library has it; clang 14 with
// libstdc++ lacks the compiler built-in it needs, so there the caller's bare function name.
#ifdef __cpp_lib_source_location
using CallSite = std::source_location;
#else
class CallSite {
  public:
    static constexpr CallSite current(const char* function = __builtin_FUNCTION()) noexcept {
        return CallSite(function);
    }
    constexpr const char* function_name() const noexcept { return function_; }

  private:
    constexpr explicit CallSite(const char* function) : function_(function) {}
    const char* function_;
};
#endif

#if PARTYGAME_THREAD_CHECKS
// Aborts, naming `where`'s function, unless called on the main thread (RunLoop::isMainThread).
void requireMainThread(const CallSite& where = CallSite::current());
#else
inline void requireMainThread(const CallSite& = CallSite::current()) {}
#endif

}  // namespace kit
