#include "kit/foundation/runloop.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/foundation/clock.h"
#include "kit/foundation/main_thread.h"

namespace kit {

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole process
    return *loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

namespace {
// The thread that loads kit is the main thread until a host or a test adopts another.
[[maybe_unused]] const bool mainThreadNoted = (RunLoop::main(), true);
}  // namespace

#if PARTYGAME_THREAD_CHECKS
void requireMainThread(const CallSite& where) {
    if (RunLoop::main().isMainThread()) return;
    std::fprintf(stderr, "kit: %s called off the main thread\n", where.function_name());
    std::fflush(stderr);
    std::abort();
}
#endif

void RunLoop::wake() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
        handler = wakeup_;
    }
    if (handler) handler();
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    wake();
}

uint64_t RunLoop::addTimer(double deadline, Task task) {
    if (std::isnan(deadline)) deadline = kNever;  // NaN would break the order of the timers
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimerId_++;
        timers_.emplace(std::make_pair(deadline, id), std::move(task));
        timerDeadlines_.emplace(id, deadline);
    }
    wake();
    return id;
}

void RunLoop::cancelTimer(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = timerDeadlines_.find(id);
    if (it == timerDeadlines_.end()) return;
    timers_.erase(std::make_pair(it->second, id));
    timerDeadlines_.erase(it);
}

double RunLoop::nextTimerDeadline() const {
    std::lock_guard lock(mutex_);
    return timers_.empty() ? kNever : timers_.begin()->first.first;
}

bool RunLoop::hasPostedWork() const {
    std::lock_guard lock(mutex_);
    return !posted_.empty();
}

size_t RunLoop::postedWorkCount() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

bool RunLoop::fireOneDueTimer() {
    double now = Clock::current().now();
    Task task;
    {
        std::lock_guard lock(mutex_);
        // Half a nanosecond of slack: the virtual clock keeps whole nanoseconds.
        if (timers_.empty() || timers_.begin()->first.first > now + 5e-10) return false;
        auto it = timers_.begin();
        task = std::move(it->second);
        timerDeadlines_.erase(it->first.second);
        timers_.erase(it);
    }
    task();
    return true;
}

bool RunLoop::runPending() {
    requireMainThread();
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) break;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ran = true;
    }
    // Timers fire one at a time, so that one may cancel a later one; work they post waits for the
    // next pass.
    while (fireOneDueTimer()) ran = true;
    return ran;
}

void RunLoop::run() {
    requireMainThread();
    using namespace std::chrono;
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    for (;;) {
        runPending();
        std::unique_lock lock(mutex_);
        if (quit_) return;
        if (!posted_.empty()) continue;
        double next = timers_.empty() ? kNever : timers_.begin()->first.first;
        lock.unlock();
        double left = next - Clock::current().now();
        if (left <= 0) continue;
        lock.lock();
        if (!posted_.empty() || quit_) continue;
        if (std::isinf(left))
            cv_.wait(lock);
        else
            cv_.wait_for(lock, duration<double>(std::min(left, 3600.0)));
    }
}

void RunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    requireMainThread();
    using namespace std::chrono;
    auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(realTimeoutSeconds));
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (steady_clock::now() >= end) return false;
        if (!posted_.empty()) continue;
        // Wake for posted work, or every few milliseconds to look at timers of a real clock.
        cv_.wait_for(lock, milliseconds(5));
    }
}

void RunLoop::setWakeupHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(handler);
}

void RunLoop::reset() {
    std::lock_guard lock(mutex_);
    posted_.clear();
    timers_.clear();
    timerDeadlines_.clear();
    quit_ = false;
}

// ---- Timer ----

Timer::Timer(double interval, bool repeats, Action action)
    : interval_(interval), repeats_(repeats), action_(std::move(action)) {}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Action action) {
    std::shared_ptr<Timer> timer(new Timer(std::max(0.0, interval), repeats, std::move(action)));
    timer->self_ = timer;
    timer->arm(Clock::current().now() + timer->interval_);
    return timer;
}

std::shared_ptr<Timer> Timer::scheduleAt(double deadline, Action action) {
    std::shared_ptr<Timer> timer(new Timer(0, false, std::move(action)));
    timer->self_ = timer;
    timer->arm(deadline);
    return timer;
}

void Timer::arm(double deadline) {
    deadline_ = deadline;
    std::weak_ptr<Timer> weak = weak_from_this();
    timerId_ = RunLoop::main().addTimer(deadline, [weak] {
        if (auto timer = weak.lock()) timer->fire();
    });
}

void Timer::fire() {
    if (!valid_) return;
    auto keep = shared_from_this();
    if (repeats_) {
        // A repeating timer keeps its rhythm; one that fell behind skips the missed beats.
        double next = deadline_ + std::max(interval_, 1e-4);
        double now = Clock::current().now();
        if (next < now) next = now;
        arm(next);
    } else {
        valid_ = false;
        self_.reset();
    }
    if (action_) action_(*this);
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    RunLoop::main().cancelTimer(timerId_);
    auto keep = shared_from_this();
    self_.reset();
}

// ---- dispatch ----

namespace dispatch {

namespace detail {

class MainQueue : public Queue {
public:
    void async(std::function<void()> work) override { RunLoop::main().post(std::move(work)); }
    void after(double seconds, std::function<void()> work) override {
        RunLoop::main().addTimer(Clock::current().now() + std::max(0.0, seconds), std::move(work));
    }
};

}  // namespace detail

namespace {

void shutdownAtExit() {
    shutdown();
}

// What runs in the background: the pool's threads and kit's service threads, and whether the
// program is ending. Never destroyed, so that threads still running at exit find it.
struct Background {
    std::mutex mutex;
    std::condition_variable workCv;  // the pool's threads wait here for work (or the end)
    struct Item {
        std::function<void()> work;
        std::shared_ptr<Clock> clock;
        uint64_t number;  // the clock's number for it
    };
    std::deque<Item> queued;
    std::vector<std::thread> threads;
    size_t idle = 0;
    std::vector<std::function<void()>> services;  // how to stop each service thread
    bool exitHandlerRegistered = false;
    std::atomic<bool> shuttingDown{false};
    bool shutDown = false;
    std::condition_variable shutDownCv;

    // Called with the mutex held, when a thread is about to start.
    void registerExitHandler() {
        if (exitHandlerRegistered) return;
        exitHandlerRegistered = true;
        std::atexit(shutdownAtExit);
    }
};

// A child made by fork has none of its parent's threads (and may have copied a lock while another
// thread held it): it starts with background work of its own, and the parent's is left alone.
std::atomic<Background*> gBackground{nullptr};

Background& background() {
    static const bool made = [] {
        gBackground = new Background();
        pthread_atfork(nullptr, nullptr, [] { gBackground = new Background(); });
        return true;
    }();
    (void)made;
    return *gBackground.load();
}

thread_local bool tOnPoolThread = false;

void poolThread() {
    Background& b = background();
    tOnPoolThread = true;
    std::unique_lock lock(b.mutex);
    for (;;) {
        b.workCv.wait(lock, [&] { return !b.queued.empty() || b.shuttingDown.load(); });
        if (b.queued.empty()) return;  // shutting down, nothing left to do
        Background::Item item = std::move(b.queued.front());
        b.queued.pop_front();
        --b.idle;
        lock.unlock();
        {
            clock_detail::ThreadClockScope scope(item.clock);
            item.clock->backgroundWorkStarts(item.number);
            item.work();
            item.work = nullptr;  // what the work held goes before the clock hears of its end
        }
        // Idle again before the clock hears of the end, so that work queued once the clock is
        // quiet finds this thread free.
        lock.lock();
        ++b.idle;
        lock.unlock();
        item.clock->backgroundWorkEnded();
        lock.lock();
    }
}

class GlobalQueue : public Queue {
public:
    void async(std::function<void()> work) override {
        auto clock = Clock::currentShared();
        Background& b = background();
        std::lock_guard lock(b.mutex);
        if (b.shuttingDown.load()) return;  // the program is ending: nothing new starts
        const uint64_t number = clock->backgroundWorkBegan();
        b.queued.push_back({std::move(work), std::move(clock), number});
        if (b.idle < b.queued.size()) {
            b.registerExitHandler();
            ++b.idle;
            b.threads.emplace_back(poolThread);
        }
        b.workCv.notify_one();
    }
    void after(double seconds, std::function<void()> work) override {
        async([seconds, work = std::move(work)] {
            if (Clock::current().sleepFor(seconds)) work();
        });
    }
};

}  // namespace

Queue& main() {
    static detail::MainQueue queue;
    return queue;
}

Queue& global() {
    static GlobalQueue queue;
    return queue;
}

bool isShuttingDown() {
    return background().shuttingDown.load();
}

void shutdown() {
    Background& b = background();
    std::vector<std::thread> threads;
    std::vector<std::function<void()>> services;
    {
        std::unique_lock lock(b.mutex);
        if (b.shuttingDown.exchange(true)) {
            // Another thread is at it: wait until it is done (unless this is a pool thread, which
            // it waits for).
            if (!tOnPoolThread) b.shutDownCv.wait(lock, [&] { return b.shutDown; });
            return;
        }
        threads.swap(b.threads);
        services.swap(b.services);
        b.workCv.notify_all();
    }
    Clock::endAllSleeps();
    for (auto& thread : threads) {
        // A piece of work that ends the program itself is left to finish as the program does.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
    for (auto& stop : services) stop();
    std::lock_guard lock(b.mutex);
    b.shutDown = true;
    b.shutDownCv.notify_all();
}

namespace detail {

void addServiceThread(std::function<void()> stop) {
    Background& b = background();
    std::lock_guard lock(b.mutex);
    b.registerExitHandler();
    b.services.push_back(std::move(stop));
}

}  // namespace detail

}  // namespace dispatch
}  // namespace kit
