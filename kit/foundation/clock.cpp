#include "kit/foundation/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "kit/foundation/runloop.h"

namespace kit {

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock>& currentSlot() {
    // Never destroyed: background work may still ask for it while the program ends.
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
    return *clock;
}
std::atomic<bool> gSleepsEnded{false};
thread_local std::shared_ptr<Clock> tThreadClock;  // a global queue thread's held clock
// The piece of background work this thread runs on a virtual clock, and that clock.
thread_local const Clock* tWorkClock = nullptr;
thread_local uint64_t tWork = 0;

// Every clock that exists, so that a stop reaches a loop asleep on a clock that is no longer the
// current one. A clock is listed from the end of its constructor to the start of its destructor.
struct LiveClocks {
    std::mutex mutex;
    std::vector<Clock*> clocks;
};
LiveClocks& liveClocks() {
    static auto* live = new LiveClocks();  // never destroyed
    return *live;
}
void listClock(Clock* clock) {
    std::lock_guard lock(liveClocks().mutex);
    liveClocks().clocks.push_back(clock);
}
void unlistClock(Clock* clock) {
    std::lock_guard lock(liveClocks().mutex);
    std::erase(liveClocks().clocks, clock);
}
void wakeEveryClock() {
    std::lock_guard lock(liveClocks().mutex);
    for (Clock* clock : liveClocks().clocks) clock->wakeSleepers();
}
}  // namespace

bool StopToken::stopRequested() const {
    return stopped_.load(std::memory_order_acquire) || Clock::sleepsEnded();
}

void StopToken::requestStop() {
    stopped_.store(true, std::memory_order_release);
    wakeEveryClock();
}

Clock& Clock::current() {
    if (tThreadClock) return *tThreadClock;
    return *currentShared();
}

std::shared_ptr<Clock> Clock::currentShared() {
    if (tThreadClock) return tThreadClock;
    std::lock_guard lock(gClockMutex);
    return currentSlot();
}

void Clock::endAllSleeps() {
    gSleepsEnded.store(true, std::memory_order_release);
    wakeEveryClock();
}

bool Clock::sleepsEnded() {
    return gSleepsEnded.load(std::memory_order_acquire);
}

namespace clock_detail {

ThreadClockScope::ThreadClockScope(std::shared_ptr<Clock> clock)
    : previous_(std::exchange(tThreadClock, std::move(clock))) {}

ThreadClockScope::~ThreadClockScope() {
    tThreadClock = std::move(previous_);
}

}  // namespace clock_detail

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<RealClock>();
    std::shared_ptr<Clock> previous;
    {
        std::lock_guard lock(gClockMutex);
        previous = std::exchange(currentSlot(), clock);
    }
    if (previous == clock) return;
    previous->currentChanged(false);
    clock->currentChanged(true);
}

// ---- real clock ----

RealClock::RealClock() {
    listClock(this);
}

RealClock::~RealClock() {
    unlistClock(this);
}

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::wallNow() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool RealClock::sleepUntil(double deadline, const StopToken* stop) {
    using namespace std::chrono;
    auto stopped = [stop] { return Clock::sleepsEnded() || (stop && stop->stopRequested()); };
    std::unique_lock lock(mutex_);
    while (!stopped()) {
        double left = deadline - now();
        if (left <= 0) return true;
        // In steps of at most an hour: a far deadline (or none, NaN) overflows the wait's
        // nanoseconds.
        cv_.wait_for(lock, duration<double>(left < 3600 ? left : 3600.0));
    }
    return false;
}

void RealClock::wakeSleepers() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

// ---- virtual clock ----

namespace {
// Virtual time saturates: a deadline past the last nanosecond the clock can show (292 years on),
// or NaN, is never reached, and time stops at kLatestNs.
constexpr int64_t kNeverNs = INT64_MAX;
constexpr int64_t kLatestNs = kNeverNs - 1;

int64_t toNs(double seconds) {
    const double ns = seconds * 1e9;
    if (std::isnan(ns) || ns >= 0x1p63) return kNeverNs;
    if (ns <= -0x1p63) return INT64_MIN;
    return std::llround(ns);
}

// The first nanosecond at which a timer due at `deadline` is due by the run loop's test (with its
// half nanosecond of slack): far from zero a nanosecond is below a double's resolution, and time
// moved to a timer's deadline must make it due.
int64_t dueNs(double deadline) {
    int64_t ns = toNs(deadline);
    while (ns != kNeverNs && deadline > static_cast<double>(ns) / 1e9 + 5e-10) {
        const int64_t step = std::max<int64_t>(1, ns >> 52);
        ns = ns > kLatestNs - step ? kNeverNs : ns + step;
    }
    return ns;
}

// `nowNs` moved on by `seconds` (negative or NaN: not at all), at most to kLatestNs.
int64_t laterNs(int64_t nowNs, double seconds) {
    const int64_t step = seconds > 0 ? toNs(seconds) : 0;
    if (nowNs >= 0 && step >= kLatestNs - nowNs) return kLatestNs;
    return std::min(nowNs + step, kLatestNs);
}
}  // namespace

VirtualClock::VirtualClock(double start, double wallStart)
    : nowNs_(toNs(start)), wallOffset_(wallStart - start) {
    listClock(this);
}

VirtualClock::~VirtualClock() {
    unlistClock(this);
}

double VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return nowNs_ / 1e9;
}

double VirtualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return nowNs_ / 1e9 + wallOffset_;
}

void VirtualClock::setWallTime(double secondsSince1970) {
    std::lock_guard lock(mutex_);
    wallOffset_ = secondsSince1970 - nowNs_ / 1e9;
}

bool VirtualClock::sleepUntil(double deadline, const StopToken* stop) {
    auto stopped = [stop] { return Clock::sleepsEnded() || (stop && stop->stopRequested()); };
    std::unique_lock lock(mutex_);
    if (stopped()) return false;
    const uint64_t work = tWorkClock == this ? tWork : 0;
    Sleeper self{toNs(deadline), false, stop, work};
    if (self.deadlineNs <= nowNs_) return true;
    sleepers_.push_back(&self);
    --busy_;
    if (work) endTurn(work);
    quietCv_.notify_all();
    // Only a waker (time, or `wakeSleepers` for a stopped token) ends the sleep, so that it wakes
    // in the waker's order, not when this thread happens to look.
    cv_.wait(lock, [&] { return self.woken || sleepsEnded(); });
    if (!self.woken) wake(self);
    sleepers_.remove(&self);
    if (work) waitForTurn(lock, work);
    return !stopped();
}

void VirtualClock::wake(Sleeper& sleeper) {
    sleeper.woken = true;
    ++busy_;
    if (sleeper.work) ready_.push_back(sleeper.work);
}

void VirtualClock::wakeSleepers() {
    std::lock_guard lock(mutex_);
    // A sleeper whose token has been stopped is busy from here on, so that an `advance` under way
    // waits for it to finish what it does on waking before time moves on.
    for (Sleeper* s : sleepers_) {
        if (!s->woken && (sleepsEnded() || (s->stop && s->stop->stopRequested()))) wake(*s);
    }
    cv_.notify_all();
}

void VirtualClock::currentChanged(bool isCurrent) {
    std::lock_guard lock(mutex_);
    current_ = isCurrent;
    cv_.notify_all();
}

uint64_t VirtualClock::backgroundWorkBegan() {
    std::lock_guard lock(mutex_);
    ++busy_;
    const uint64_t work = nextWork_++;
    ready_.push_back(work);
    cv_.notify_all();
    return work;
}

void VirtualClock::backgroundWorkStarts(uint64_t work) {
    tWorkClock = this;
    tWork = work;
    std::unique_lock lock(mutex_);
    waitForTurn(lock, work);
}

void VirtualClock::backgroundWorkEnded() {
    std::lock_guard lock(mutex_);
    if (tWorkClock == this) endTurn(tWork);
    tWorkClock = nullptr;
    tWork = 0;
    --busy_;
    quietCv_.notify_all();
}

void VirtualClock::waitForTurn(std::unique_lock<std::mutex>& lock, uint64_t work) {
    auto free = [this] { return sleepsEnded() || !current_; };
    cv_.wait(lock, [&] {
        return free() || (mainWaits_ && running_ == 0 && !ready_.empty() && ready_.front() == work);
    });
    if (free()) {
        std::erase(ready_, work);
        return;
    }
    ready_.pop_front();
    running_ = work;
}

void VirtualClock::endTurn(uint64_t work) {
    if (running_ != work) return;
    running_ = 0;
    cv_.notify_all();
}

void VirtualClock::waitForQuiet(std::unique_lock<std::mutex>& lock) {
    mainWaits_ = true;
    cv_.notify_all();
    quietCv_.wait(lock, [this] { return busy_ <= 0 && running_ == 0 && ready_.empty(); });
    mainWaits_ = false;
}

int64_t VirtualClock::nextSleeperDeadlineNs() const {
    int64_t next = INT64_MAX;
    for (const Sleeper* s : sleepers_)
        if (!s->woken) next = std::min(next, s->deadlineNs);
    return next;
}

bool VirtualClock::stepTo(int64_t ns, int64_t targetNs) {
    if (ns > targetNs) return false;
    nowNs_ = std::max(nowNs_, ns);
    for (Sleeper* s : sleepers_) {
        if (!s->woken && s->deadlineNs <= nowNs_) wake(*s);
    }
    cv_.notify_all();
    return true;
}

void VirtualClock::advance(double seconds) {
    RunLoop& loop = RunLoop::main();
    int64_t target;
    {
        std::lock_guard lock(mutex_);
        target = laterNs(nowNs_, seconds);
    }
    for (;;) {
        // Everything due at this instant: posted work, due timers, and the background work they
        // release, until nothing is left to run.
        for (;;) {
            bool ran = loop.runPending();
            std::unique_lock lock(mutex_);
            waitForQuiet(lock);
            lock.unlock();
            if (!ran && !loop.hasPostedWork()) break;
        }
        std::lock_guard lock(mutex_);
        if (!stepTo(std::min(dueNs(loop.nextTimerDeadline()), nextSleeperDeadlineNs()), target)) {
            break;
        }
    }
    std::lock_guard lock(mutex_);
    nowNs_ = std::max(nowNs_, target);
}

void VirtualClock::advanceWhileMainThreadIsBusy(double seconds) {
    std::unique_lock lock(mutex_);
    const int64_t target = laterNs(nowNs_, seconds);
    do {
        waitForQuiet(lock);
    } while (stepTo(nextSleeperDeadlineNs(), target));
    nowNs_ = std::max(nowNs_, target);
}

}  // namespace kit
