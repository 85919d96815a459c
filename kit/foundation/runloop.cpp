#include "kit/foundation/runloop.h"

#include <chrono>
#include <cmath>

#include "kit/foundation/clock.h"

namespace kit {

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole process
    return *loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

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
namespace {

class MainQueue : public Queue {
public:
    void async(std::function<void()> work) override { RunLoop::main().post(std::move(work)); }
    void after(double seconds, std::function<void()> work) override {
        RunLoop::main().addTimer(Clock::current().now() + std::max(0.0, seconds), std::move(work));
    }
};

class GlobalQueue : public Queue {
public:
    void async(std::function<void()> work) override {
        auto clock = Clock::currentShared();
        clock->backgroundWorkBegan();
        std::thread([clock, work = std::move(work)] {
            work();
            clock->backgroundWorkEnded();
        }).detach();
    }
    void after(double seconds, std::function<void()> work) override {
        async([seconds, work = std::move(work)] {
            Clock::current().sleepFor(seconds);
            work();
        });
    }
};

}  // namespace

Queue& main() {
    static MainQueue queue;
    return queue;
}

Queue& global() {
    static GlobalQueue queue;
    return queue;
}

}  // namespace dispatch
}  // namespace kit
