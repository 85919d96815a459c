// The main thread's run loop: a FIFO queue of posted work and a set of timers, both driven by the
// current clock. Every view, controller and app object lives on the main thread; other threads reach
// it only by posting work here.
#pragma once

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

class RunLoop {
public:
    using Task = std::function<void()>;
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    static RunLoop& main();

    // Posts work to run after everything posted before it. Safe from any thread; never runs the
    // work inside the call, even on the main thread.
    void post(Task task);
    // A one-shot timer at a monotonic deadline of the current clock; returns its id. Safe from any
    // thread.
    uint64_t addTimer(double deadline, Task task);
    void cancelTimer(uint64_t id);

    // Runs posted work until the queue is empty, then the timers that are due. Returns true when
    // anything ran.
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

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void adoptCurrentThreadAsMain() { mainThread_ = std::this_thread::get_id(); }

    // Drops all posted work and timers. Tests call it between cases.
    void reset();

private:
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
    std::thread::id mainThread_;
};

// A timer on the main run loop, kept alive by the run loop while it is scheduled.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Action action);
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

// The main queue: work runs on the main thread in the order posted.
Queue& main();
// The global queue: each piece of work runs on a background thread of its own, so that long loops
// do not hold up others. Loops wait with `Clock::sleepFor` and a `StopToken`.
Queue& global();

}  // namespace dispatch

}  // namespace kit
