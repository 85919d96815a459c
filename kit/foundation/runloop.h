// The main thread's run loop: a FIFO queue of posted work and a set of timers, both driven by the
// current clock. Every view, controller and app object lives on the main thread; other threads
// reach it only through the main queue.
//
// The threading rules, as the code holds them:
// - Main thread only: kit's view, layer, control and controller mutators, the run loop's draining
//   (runPending, run, runUntil) and HttpTask::start. Each calls kit::requireMainThread()
//   (kit/foundation/main_thread.h), which in the project's builds prints the call and aborts when
//   it is made on another thread. App code that must stay on the main thread calls it too.
// - Work for the main thread, now or after a delay, from any thread:
//   kit::dispatch::main().async(work) / .after(seconds, work). Nothing else posts to the main
//   queue; a background thread hands its results over this way.
// - A timer that repeats or can be invalidated: kit::Timer::schedule / scheduleAt, made, fired and
//   invalidated on the main thread.
// - Background work: kit::dispatch::global().async(work), on a pool of threads that
//   dispatch::shutdown() joins before the program ends (main() calls it; it is also registered at
//   exit). A loop keeps the clock it started with (Clock::currentShared(), the clock current when
//   the work was queued), never a bare reference, waits with Clock::sleepFor(seconds, &stopToken)
//   and ends when that answers false: its StopToken was stopped, or the program is ending.
// - Time: every wait and time-out (timers, dispatch after, animations, HTTP time-outs) runs on the
//   current kit::Clock, so tests move it with the virtual clock and never sleep.
// The run loop's own queue and timer list (post, addTimer) are private: the hosts and the clocks
// drive the loop through runPending, nextTimerDeadline and the wake-up handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kit {

class Timer;
namespace dispatch::detail {
class MainQueue;
}

class RunLoop {
  public:
    using Task = std::function<void()>;
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    static RunLoop& main();

    // Runs posted work until the queue is empty, then the timers that are due. Returns true when
    // anything ran. Main thread only, like run and runUntil.
    bool runPending();
    double nextTimerDeadline() const;
    bool hasPostedWork() const;
    // The number of posted pieces of work waiting to run.
    size_t postedWorkCount() const;

    // Runs until `quit`, waiting in real time between events. The program's loop.
    void run();
    void quit();
    // Runs until `done` answers true or `realTimeoutSeconds` of real time have passed; returns
    // `done()`. Tests use it to wait for real I/O (a loopback server) without sleeping.
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds);

    // Called (from any thread) whenever work is posted or a timer is added, so that a host with a
    // loop of its own (GTK) can schedule a call to `runPending`.
    void setWakeupHandler(std::function<void()> handler);

    // The main thread is the one that loaded kit, until a host or a test adopts another.
    bool isMainThread() const {
        return std::this_thread::get_id() == mainThread_.load(std::memory_order_acquire);
    }
    void adoptCurrentThreadAsMain() {
        mainThread_.store(std::this_thread::get_id(), std::memory_order_release);
    }

    // Drops all posted work and timers. Tests call it between cases.
    void reset();

  private:
    friend class Timer;
    friend class dispatch::detail::MainQueue;

    // Posts work to run after everything posted before it. Safe from any thread; never runs the
    // work inside the call, even on the main thread.
    void post(Task task);
    // A one-shot timer at a monotonic deadline of the current clock; returns its id. Safe from any
    // thread.
    uint64_t addTimer(double deadline, Task task);
    void cancelTimer(uint64_t id);

    RunLoop();
    void wake();
    bool fireOneDueTimer();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> posted_;
    std::map<std::pair<double, uint64_t>, Task> timers_;
    std::unordered_map<uint64_t, double> timerDeadlines_;
    uint64_t nextTimerId_ = 1;
    bool quit_ = false;
    std::function<void()> wakeup_;
    std::atomic<std::thread::id> mainThread_;
};

// A timer on the main run loop, kept alive by the run loop while it is scheduled. Made and
// invalidated on the main thread; the action runs there.
class Timer : public std::enable_shared_from_this<Timer> {
  public:
    using Action = std::function<void(Timer&)>;

    // Fires `interval` seconds of the current clock from now, and then every `interval` when it
    // repeats.
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Action action);
    // Fires once at `deadline`, a time of the current clock (now() and later).
    static std::shared_ptr<Timer> scheduleAt(double deadline, Action action);
    void invalidate();
    bool isValid() const { return valid_; }
    double interval() const { return interval_; }

  private:
    Timer(double interval, bool repeats, Action action);
    void arm(double deadline);
    void fire();

    double interval_;
    bool repeats_;
    Action action_;
    bool valid_ = true;
    uint64_t timerId_ = 0;
    double deadline_ = 0;
    std::shared_ptr<Timer> self_;  // the run loop's hold while scheduled
};

namespace dispatch {

class Queue {
  public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> work) = 0;
    virtual void after(double seconds, std::function<void()> work) = 0;
};

// The main queue: work runs on the main thread in the order posted (async from any thread; after
// waits on the current clock).
Queue& main();

// The global queue: a pool of background threads. Each piece of work gets a thread of the pool to
// itself as soon as it is queued (the pool grows when all its threads are busy), so long loops do
// not hold up others. The work holds the clock that was current when it was queued:
// Clock::current() and Clock::currentShared() answer that clock on the pool's threads, whatever a
// test installs later. Loops wait with Clock::sleepFor and a StopToken, and end when the sleep
// answers false. On a virtual clock the pieces of work take turns with the main thread and with
// each other, in a fixed order (kit::VirtualClock), so that a run on virtual time repeats exactly.
Queue& global();

// Ends the program's background work, before statics are destroyed: from here on every sleep on a
// clock ends at once answering "stopped" (and every StopToken reads as stopped), work already
// queued still runs, then the pool's threads and kit's own service threads (the network layer's)
// are joined. Work queued afterwards is dropped. Runs at exit by itself (registered when the first
// background thread starts); the program also calls it before it returns from main. Any thread but
// a pool thread; calls after the first return at once.
void shutdown();
// True once shutdown has begun.
bool isShuttingDown();

namespace detail {
// Registers how to stop and join one of kit's own service threads at shutdown. `stop` runs on the
// thread that shuts down; it must make the service thread end and join it.
void addServiceThread(std::function<void()> stop);
}  // namespace detail

}  // namespace dispatch

}  // namespace kit
