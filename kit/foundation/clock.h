// Time for the whole program. Every read of the time and every wait goes through the current
// clock: the real one in the program, a virtual one in tests, where `advance` moves time forward
// and runs what falls due in time order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace kit {

// A flag that stops a background loop. `requestStop` wakes the loop if it is waiting on the clock.
// Once the program's background work is shutting down (kit::dispatch::shutdown), every token reads
// as stopped.
class StopToken {
  public:
    bool stopRequested() const;
    void requestStop();

  private:
    std::atomic<bool> stopped_{false};
};

class Clock {
  public:
    virtual ~Clock() = default;

    // Monotonic seconds, for durations, timers and animations.
    virtual double now() const = 0;
    // Seconds since 1970-01-01 00:00:00 UTC, for dates.
    virtual double wallNow() const = 0;

    // Blocks a background thread until `now() >= deadline` or the token is stopped. Returns false
    // when it ended because of the token, or because the program's background work is shutting
    // down (then at once, token or not). Never call it on the main thread.
    virtual bool sleepUntil(double deadline, const StopToken* stop = nullptr) = 0;
    bool sleepFor(double seconds, const StopToken* stop = nullptr) {
        return sleepUntil(now() + seconds, stop);
    }

    // Wakes every sleeper so that it can look at its stop token again. (A stop token wakes the
    // sleepers of every clock by itself.)
    virtual void wakeSleepers() = 0;

    // Book-keeping for background work: a virtual clock only advances once every piece of
    // background work is finished or asleep on the clock. The real clock ignores both.
    virtual void backgroundWorkBegan() {}
    virtual void backgroundWorkEnded() {}

    // The clock in force: the real clock until a test installs another. On a thread of the global
    // queue, the clock that was current when the work was queued (the work holds it), so that a
    // clock installed later cannot go away under the work. Background code keeps what
    // currentShared() gave it rather than a reference.
    static Clock& current();
    static std::shared_ptr<Clock> currentShared();
    static void setCurrent(std::shared_ptr<Clock> clock);

    // From here on, every sleep ends at once answering false (kit::dispatch::shutdown calls it).
    static void endAllSleeps();
    static bool sleepsEnded();
};

namespace clock_detail {
// While it lives, `clock` is the current clock of this thread (a global queue's thread running a
// piece of work).
class ThreadClockScope {
  public:
    explicit ThreadClockScope(std::shared_ptr<Clock> clock);
    ~ThreadClockScope();
    ThreadClockScope(const ThreadClockScope&) = delete;
    ThreadClockScope& operator=(const ThreadClockScope&) = delete;

  private:
    std::shared_ptr<Clock> previous_;
};
}  // namespace clock_detail

class RealClock : public Clock {
  public:
    RealClock();
    ~RealClock() override;
    double now() const override;
    double wallNow() const override;
    bool sleepUntil(double deadline, const StopToken* stop) override;
    void wakeSleepers() override;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Virtual time for tests. Time stands still until `advance` is called; `advance` moves it to each
// timer deadline and sleeper deadline in turn, runs the main queue's work at each instant, and lets
// background threads run until they are all asleep again or done. Time saturates: it stops at the
// last nanosecond it can count (292 years on), and a deadline beyond that, or NaN, is never reached.
class VirtualClock : public Clock {
  public:
    explicit VirtualClock(double start = 1000.0, double wallStart = 1.8e9);
    ~VirtualClock() override;

    double now() const override;
    double wallNow() const override;
    bool sleepUntil(double deadline, const StopToken* stop) override;
    void wakeSleepers() override;
    void backgroundWorkBegan() override;
    void backgroundWorkEnded() override;

    // Moves time forward by `seconds`, running everything that falls due in time order. Call it on
    // the main thread.
    void advance(double seconds);
    // Moves time forward by `seconds` as if the main thread were held up all along (a slow frame):
    // background sleepers wake in time order and run until they are asleep again, but posted work
    // and timers wait for the next `advance`. Call it on the main thread.
    void advanceWhileMainThreadIsBusy(double seconds);
    // Runs what is due now (posted work, due timers) without moving time.
    void settle() { advance(0); }
    void setWallTime(double secondsSince1970);

  private:
    void waitForQuiet(std::unique_lock<std::mutex>& lock);
    int64_t nextSleeperDeadlineNs() const;
    // Moves time to `ns` and wakes the sleepers due then; false (time unmoved) when `ns` lies past
    // `targetNs`. Called with the mutex held.
    bool stepTo(int64_t ns, int64_t targetNs);

    mutable std::mutex mutex_;
    std::condition_variable cv_;       // sleepers wait here
    std::condition_variable quietCv_;  // advance waits here for busy_ == 0
    // Time is kept in whole nanoseconds so that sums of steps do not drift.
    int64_t nowNs_;
    double wallOffset_;
    int busy_ = 0;
    struct Sleeper {
        int64_t deadlineNs;
        bool woken;
        const StopToken* stop;
    };
    std::list<Sleeper*> sleepers_;
};

}  // namespace kit
