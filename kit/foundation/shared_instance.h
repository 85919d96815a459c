// Shared instances (the `+sharedInstance` objects): one object of a class for the whole program,
// made on first use.
//
//     namespace {
//     constinit kit::SharedInstance<PlatformInfo> sharedInfo{[] {
//         auto info = std::make_shared<PlatformInfo>();
//         info->readPlatformInfoFromPlistFie();
//         return info;
//     }};
//     }  // namespace
//
//     std::shared_ptr<PlatformInfo> PlatformInfo::sharedInstance() { return sharedInfo.get(); }
//
// The promises:
// - Made once, by the function given, on the first get() from whichever thread comes first; two
//   threads never make two. get() is safe from any thread (what the object itself allows is its
//   own business).
// - The function runs under the class's lock, so it only makes the object: set-up that takes
//   other locks or waits for files belongs to the object's first use. (A thread holding such a
//   lock that asks for the instance would wait for the maker while the maker waits for it.)
// - Never destroyed at exit: background work that still runs while the program ends finds it.
// - One object per class: the instance lives with the class, not with the SharedInstance value
//   (which only says how it is made and reset), so a class has one declaration.
// - Tests start over with kit::resetSharedInstances(): every shared instance made so far is reset
//   the way its declaration names, the last made first; SharedInstance<T>::reset() resets one.
//   By default the instance is dropped and the next get() makes a new one (holders of the old one
//   keep it). The other ways, given as the second argument:
//     SharedInstance<T>::retire   dropped, but kept alive for the rest of the program (for an
//                                 accessor that hands out references);
//     SharedInstance<T>::keep     left as it is (a registry of the program's structure, a service
//                                 that starts over its own way);
//     void (*)(T&)                started over in place by a function of yours, called outside
//                                 the lock, so it may use the shared instance itself;
//     void (*)(std::shared_ptr<T>&)  your own way of letting go (called under the lock).
//
// A `constinit` SharedInstance is set up before any code runs, so a shared instance may be asked
// for during the static initialisation of other files. For a class with a private constructor,
// declare it `static constexpr` inside the class's own accessor, where the making function may
// reach the constructor.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kit {

// Resets every shared instance made so far (see above). Tests call it between cases; the program
// never does.
void resetSharedInstances();

namespace shared_instance_detail {
// Adds a reset function to the list that resetSharedInstances() runs (latest first).
void enlist(void (*reset)());
}  // namespace shared_instance_detail

template <class T>
class SharedInstance {
  public:
    using Make = std::shared_ptr<T> (*)();
    using Reset = void (*)(std::shared_ptr<T>& instance);
    using StartOver = void (*)(T& instance);

    static void drop(std::shared_ptr<T>& instance) { instance.reset(); }
    static void retire(std::shared_ptr<T>& instance) {
        if (instance) new std::shared_ptr<T>(std::move(instance));  // deliberately never freed
        instance.reset();
    }
    static void keep(std::shared_ptr<T>&) {}

    constexpr explicit SharedInstance(Make make, Reset reset = &SharedInstance::drop)
        : make_(make), reset_(reset) {}
    constexpr SharedInstance(Make make, StartOver startOver) : make_(make), startOver_(startOver) {}

    // The instance, made now if there is none.
    std::shared_ptr<T> get() const {
        return get([](const T&) { return true; });
    }

    // The same, but an instance for which `isCurrent` answers false is let go of (after a reset
    // of the declared kind) and a new one made: an object that belongs to the current app home,
    // say.
    template <class IsCurrent>
    std::shared_ptr<T> get(IsCurrent&& isCurrent) const {
        State& s = state();
        std::shared_ptr<T> stale;  // let go of outside the lock
        std::lock_guard lock(s.mutex);
        if (s.instance && !isCurrent(*s.instance)) {
            stale = s.instance;
            if (reset_) reset_(s.instance);
            s.instance.reset();
        }
        if (!s.instance) {
            s.instance = make_();
            if (!s.enlisted) {
                s.enlisted = true;
                s.reset = reset_;
                s.startOver = startOver_;
                shared_instance_detail::enlist(&SharedInstance::resetNow);
            }
        }
        return s.instance;
    }

    // Resets the class's instance the way its declaration says (nothing before the first get()).
    static void reset() { resetNow(); }

  private:
    struct State {
        std::mutex mutex;
        std::shared_ptr<T> instance;
        Reset reset = nullptr;
        StartOver startOver = nullptr;
        bool enlisted = false;
    };

    // Per class, and never destroyed.
    static State& state() {
        static State* s = new State();
        return *s;
    }

    static void resetNow() {
        State& s = state();
        std::shared_ptr<T> held;  // what the reset lets go of goes away outside the lock
        StartOver startOver = nullptr;
        {
            std::lock_guard lock(s.mutex);
            held = s.instance;
            if (s.reset) s.reset(s.instance);
            startOver = s.startOver;
        }
        if (startOver && held) startOver(*held);
    }

    Make make_;
    Reset reset_ = nullptr;
    StartOver startOver_ = nullptr;
};

}  // namespace kit
