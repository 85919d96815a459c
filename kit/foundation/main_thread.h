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

#if PARTYGAME_THREAD_CHECKS
// Aborts, naming `where`'s function, unless called on the main thread (RunLoop::isMainThread).
void requireMainThread(const std::source_location& where = std::source_location::current());
#else
inline void requireMainThread(const std::source_location& = std::source_location::current()) {}
#endif

}  // namespace kit
