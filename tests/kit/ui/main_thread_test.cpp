// Main-thread-only calls abort, naming the call, when made from another thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "kit/foundation/main_thread.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/button.h"
#include "kit/ui/view.h"
#include "kit/ui/view_controller.h"

namespace {

void offTheMainThread(const std::function<void()>& call) {
    std::thread(call).join();
}

// How the message names "Class::function": in full, or by the bare function name where the
// standard library has no std::source_location (kit::CallSite).
std::string named(const std::string& call) {
#ifdef __cpp_lib_source_location
    return call;
#else
    return call.substr(call.rfind(':') + 1);
#endif
}

#if PARTYGAME_THREAD_CHECKS

TEST(MainThreadDeathTest, KitMutatorsCalledFromABackgroundThreadAbortNamingTheCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = kit::View::make({0, 0, 10, 10});
    auto child = kit::View::make();
    auto button = kit::Button::make();
    auto controller = kit::make<kit::ViewController>();
    struct Case {
        const char* call;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"View::setFrame",
         [&] {
             view->setFrame({0, 0, 20, 20});
         }},
        {"View::addSubview", [&] { view->addSubview(child); }},
        {"Layer::setOpacity", [&] { view->layer()->setOpacity(0.5); }},
        {"Control::sendActionsForControlEvents",
         [&] { button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside); }},
        {"ViewController::view", [&] { controller->view(); }},
        {"RunLoop::runPending", [] { kit::RunLoop::main().runPending(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_DEATH(offTheMainThread(c.make),
                     "kit: .*" + named(c.call) + ".* called off the main thread");
    }
    // On the main thread the same calls go through.
    view->setFrame({0, 0, 20, 20});
    EXPECT_EQ(view->frame().size.width, 20);
}

#endif

}  // namespace
