// Time for the whole program. Every read of the time and every wait goes through the current
// clock: the real one in the program, a virtual one in tests, where `advance` moves time forward
// and runs what falls due in time order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

    // Book-keeping for a piece of background work (the global queue calls these):
    // `backgroundWorkBegan` when it is queued, on the queuing thread, answering its number;
    // `backgroundWorkStarts` on its own thread before it runs (a virtual clock holds it there until
    // its turn); `backgroundWorkEnded` there once it is done. The real clock ignores all three.
    virtual uint64_t backgroundWorkBegan() { return 0; }
    virtual void backgroundWorkStarts(uint64_t /*work*/) {}
    virtual void backgroundWorkEnded() {}
    // Called by setCurrent when this clock becomes the current one, or stops being it.
    virtual void currentChanged(bool /*isCurrent*/) {}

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

// Virtual time for tests and scripted runs. Time stands still until `advance` is called; `advance`
// moves it to each timer deadline and sleeper deadline in turn, runs the main queue's work at each
// instant, and lets background work run until it is all asleep again or done. Time saturates: it
// stops at the last nanosecond it can count (292 years on), and a deadline beyond that, or NaN, is
// never reached.
//
// The same calls give the same run: background work on this clock takes turns with the main thread
// and with each other. It runs only while the main thread waits in `advance` (or
// `advanceWhileMainThreadIsBusy`), one piece at a time, from its start or its waking until it
// sleeps again or ends, in the order the pieces became ready: queued (in the order queued), due
// (in the order they went to sleep) or stopped by their token (in the order they went to sleep).
// At an instant the main thread's due work runs first, then the background work it released. A
// piece of work must therefore not wait for another, or for the main thread, other than on this
// clock. Turns are kept only while this is the current clock and the program's background work has
// not shut down: the work of a clock put aside (a test's, when the next test installs its own)
// runs out freely, as on the real clock.
class VirtualClock : public Clock {
  public:
    explicit VirtualClock(double start = 1000.0, double wallStart = 1.8e9);
    ~VirtualClock() override;

    double now() const override;
    double wallNow() const override;
    bool sleepUntil(double deadline, const StopToken* stop) override;
    void wakeSleepers() override;
    uint64_t backgroundWorkBegan() override;
    void backgroundWorkStarts(uint64_t work) override;
    void backgroundWorkEnded() override;
    void currentChanged(bool isCurrent) override;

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
    struct Sleeper;
    // The main thread lets background work take its turns until all of it is asleep or done.
    void waitForQuiet(std::unique_lock<std::mutex>& lock);
    // Background work of this clock waits for its turn, and gives it up.
    void waitForTurn(std::unique_lock<std::mutex>& lock, uint64_t work);
    void endTurn(uint64_t work);
    // A sleeper wakes: it is busy again and, if it is a piece of work, next in line.
    void wake(Sleeper& sleeper);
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
    int busy_ = 0;  // pieces of background work queued, waiting for their turn or running
    struct Sleeper {
        int64_t deadlineNs;
        bool woken;
        const StopToken* stop;
        uint64_t work;  // the piece of background work asleep (0: a thread of another kind)
    };
    std::list<Sleeper*> sleepers_;  // in the order they went to sleep
    uint64_t nextWork_ = 1;
    std::deque<uint64_t> ready_;  // work waiting for its turn, in the order it became ready
    uint64_t running_ = 0;        // the work whose turn it is (0: none)
    bool mainWaits_ = false;      // the main thread waits on the clock: background work may run
    bool current_ = false;        // the current clock: its work takes turns
};

}  // namespace kit
