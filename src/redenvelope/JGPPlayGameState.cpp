/*
 * Holds the state of one red-envelope game and drives its timed loops. start begins a Run with a
 * new generation and puts four loops on the global queue: move, spawn, clock and the time-limit
 * watch. Each loop keeps the state and its run alive, and ends once its run stops or is no longer
 * current. Every field is guarded by mutex_, and every change to the screen is posted to the main
 * queue through postToScreen. pause, end, leave and the destructor end the current run through
 * endRunLocked; endLocked also marks the game over and posts the result to the screen.
 */
#include "redenvelope/JGPPlayGameState.h"

#include <utility>
#include <vector>

#include "dice/JGPDice.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/foundation/text_number.h"
#include "redenvelope/JGPPlayGameViewController.h"

namespace {

// Loops alive across all game states, kept alongside each state's own liveLoops_.
std::atomic<int> gLiveLoopsOfAllGames{0};

// How long the time-limit watch sleeps at most before it looks again for a tick it may have
// missed; a tick wakes it at once.
constexpr double kTickWaitLimit = 60;

// Deadlines of a loop that keeps its rhythm; one that fell behind skips the beats it missed.
class Beat {
  public:
    Beat(double start, double period) : deadline_(start), period_(period) {}
    // Example: start 10 and period 0.5 give 10.5, then 11; if the clock reads 12.3 when the next
    // deadline is asked for, it becomes 12.3, then 12.8, so missed beats are not made up.
    double next(const kit::Clock& clock) {
        deadline_ += period_;
        const double now = clock.now();
        if (deadline_ < now) deadline_ = now;
        return deadline_;
    }

  private:
    double deadline_;
    double period_;
};

// One die drawn from `faces`, read back through its text form.
long drawDie(const JGPDice& dice, int faces) {
    const auto drawn = dice.diceCount(1, faces);
    // A draw that yields nothing counts as 0.
    return drawn.empty() ? 0 : static_cast<long>(kit::parseLeadingInteger(drawn.front()->description()));
}

}  // namespace

// One start of the loops: its generation, its clock, its stop token, and the ticks of its clock
// loop that the time-limit watch waits for.
class JGPPlayGameState::Run {
  public:
    Run(uint64_t generation, std::shared_ptr<kit::Clock> clock)
        : generation(generation),
          clock(std::move(clock)),
          nextTick_(std::make_shared<kit::StopToken>()) {}

    const uint64_t generation;
    const std::shared_ptr<kit::Clock> clock;

    // Ends the run: every loop of it wakes and ends.
    void requestStop() {
        std::shared_ptr<kit::StopToken> tick;
        {
            // The token is read under the lock but stopped outside it, as tick does.
            std::lock_guard lock(mutex_);
            tick = nextTick_;
        }
        // stop_ is stopped before the tick token, so a watch that wakes on the token already sees
        // stopRequested and returns nothing.
        stop_.requestStop();
        tick->requestStop();
        clock->wakeSleepers();
    }

    // Sleeps on the run's clock; false when the run ended meanwhile.
    bool sleepUntil(double deadline) { return clock->sleepUntil(deadline, &stop_); }

    // A tick of the clock loop: wakes the time-limit watch.
    void tick() {
        std::shared_ptr<kit::StopToken> fired;
        {
            std::lock_guard lock(mutex_);
            ++ticks_;
            // A fresh token replaces the old one before the old one fires, so a waiter that reads
            // nextTick_ afterwards sleeps on the new one.
            fired = std::exchange(nextTick_, std::make_shared<kit::StopToken>());
        }
        fired->requestStop();
        clock->wakeSleepers();
    }

    // Waits until the clock loop has ticked more than `seen` times; answers the tick count, or
    // nothing when the run ended first.
    std::optional<uint64_t> waitForTick(uint64_t seen) {
        for (;;) {
            std::shared_ptr<kit::StopToken> next;
            {
                std::lock_guard lock(mutex_);
                if (ticks_ > seen) return ticks_;
                // The token is copied under the same lock that reads ticks_, so a tick arriving
                // after the check stops exactly the token slept on.
                next = nextTick_;
            }
            if (stop_.stopRequested()) return std::nullopt;
            // The limit only bounds each sleep; the loop checks ticks_ and stop_ again after every
            // wake.
            clock->sleepFor(kTickWaitLimit, next.get());
        }
    }

  private:
    kit::StopToken stop_;
    std::mutex mutex_;
    uint64_t ticks_ = 0;
    std::shared_ptr<kit::StopToken> nextTick_;  // stopped by the next tick (or the run's end)
};

// Counts a loop as running for as long as it lives.
class JGPPlayGameState::LoopLife {
  public:
    // Refers to this state's counter for the loop's kind, so it must not outlive the state.
    LoopLife(JGPPlayGameState& state, Loop kind) : count_(state.liveLoops_[int(kind)]) {
        ++count_;
        ++gLiveLoopsOfAllGames;
    }
    ~LoopLife() {
        --count_;
        --gLiveLoopsOfAllGames;
    }
    LoopLife(const LoopLife&) = delete;
    LoopLife& operator=(const LoopLife&) = delete;

  private:
    std::atomic<int>& count_;
};

JGPPlayGameState::JGPPlayGameState(std::weak_ptr<JGPPlayGameViewController> screen)
    : screen_(std::move(screen)) {}

JGPPlayGameState::~JGPPlayGameState() {
    // Every loop holds a shared pointer to the state, so this runs only after all of them have let
    // go of it.
    std::lock_guard lock(mutex_);
    endRunLocked();
}

long JGPPlayGameState::stepForSpeed(int speed) {
    // Speed 1 gives 5, 2 gives 9, and any other value 13.
    switch (speed) {
        case 1:
            return 5;
        case 2:
            return 9;
        default:
            return 13;
    }
}

// ---- Values ----

bool JGPPlayGameState::shouldAnimate() const {
    // The getters lock because the loops write these fields from threads of the global queue.
    std::lock_guard lock(mutex_);
    return shouldAnimate_;
}
bool JGPPlayGameState::nextRedEnvelope() const {
    std::lock_guard lock(mutex_);
    return nextRedEnvelope_;
}
bool JGPPlayGameState::gameOver() const {
    std::lock_guard lock(mutex_);
    return gameOver_;
}
int64_t JGPPlayGameState::gameTimer() const {
    std::lock_guard lock(mutex_);
    return gameTimer_;
}
int64_t JGPPlayGameState::time() const {
    std::lock_guard lock(mutex_);
    return time_;
}
int JGPPlayGameState::speed() const {
    std::lock_guard lock(mutex_);
    return speed_;
}
int64_t JGPPlayGameState::singleScore() const {
    std::lock_guard lock(mutex_);
    return singleScore_;
}
int64_t JGPPlayGameState::doubleScore() const {
    std::lock_guard lock(mutex_);
    return doubleScore_;
}
int64_t JGPPlayGameState::boom() const {
    std::lock_guard lock(mutex_);
    return boom_;
}
int64_t JGPPlayGameState::singleBoom() const {
    std::lock_guard lock(mutex_);
    return singleBoom_;
}
int64_t JGPPlayGameState::doubleBoom() const {
    std::lock_guard lock(mutex_);
    return doubleBoom_;
}
bool JGPPlayGameState::isRunning() const {
    std::lock_guard lock(mutex_);
    // False after pause, end or leave, and before the first start.
    return run_ != nullptr;
}
uint64_t JGPPlayGameState::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void JGPPlayGameState::setUp(int64_t time, int speed) {
    // Only flags and limits are set: no run starts here, and the scores and gameTimer_ stay.
    std::lock_guard lock(mutex_);
    shouldAnimate_ = true;
    nextRedEnvelope_ = true;
    gameOver_ = false;
    time_ = time;
    speed_ = speed;
}

// ---- The course of the game ----

void JGPPlayGameState::start() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        shouldAnimate_ = true;
        nextRedEnvelope_ = true;
        // Any earlier run is stopped first, so at most one run is current; its loops then fail
        // isCurrent and end.
        endRunLocked();
        run = std::make_shared<Run>(++generation_, kit::Clock::currentShared());
        run_ = run;
        // Passes still pending from an earlier generation no longer match and are dropped by
        // takeMovePasses; the first start gets generation 1.
        movePassGeneration_ = run->generation;
        pendingMovePasses_ = 0;
    }
    auto self = shared_from_this();
    kit::dispatch::Queue& global = kit::dispatch::global();
    // The loops are queued after the lock is released.
    global.async([self, run] { runMoveLoop(self, run); });
    global.async([self, run] { runSpawnLoop(self, run); });
    global.async([self, run] { runClockLoop(self, run); });
    global.async([self, run] { runTimeLimitWatch(self, run); });
}

bool JGPPlayGameState::pause() {
    std::lock_guard lock(mutex_);
    if (!run_) return false;
    shouldAnimate_ = false;
    nextRedEnvelope_ = false;
    gameOver_ = false;
    // Unlike endLocked, this keeps the scores and gameTimer_, so a later start continues the clock
    // from where it stood; it returns false when nothing is running.
    endRunLocked();
    return true;
}

bool JGPPlayGameState::end() {
    std::lock_guard lock(mutex_);
    return endLocked();
}

void JGPPlayGameState::leave() {
    std::lock_guard lock(mutex_);
    singleScore_ = doubleScore_ = 0;
    time_ = gameTimer_ = 0;
    boom_ = singleBoom_ = doubleBoom_ = 0;
    shouldAnimate_ = false;
    nextRedEnvelope_ = false;
    // Ends the run without endLocked, so nothing is posted to the screen and gameOver_ stays as it
    // was.
    endRunLocked();
}

void JGPPlayGameState::resetScores() {
    std::lock_guard lock(mutex_);
    singleScore_ = doubleScore_ = 0;
    // boom_ and gameTimer_ are left as they are.
    singleBoom_ = doubleBoom_ = 0;
}

std::optional<int64_t> JGPPlayGameState::tap(int tag) {
    std::lock_guard lock(mutex_);
    if (!run_) return std::nullopt;
    // Tag 0 scores for the single side, 1 for the double side, 2 is a single-side bomb and any
    // other tag a double-side bomb; the new count is returned even when it ends the game.
    switch (tag) {
        case 0:
            return ++singleScore_;
        case 1:
            return ++doubleScore_;
        case 2: {
            const int64_t hits = ++singleBoom_;
            if (hits >= kBoomHitLimit) endLocked();
            return hits;
        }
        default: {
            const int64_t hits = ++doubleBoom_;
            if (hits >= kBoomHitLimit) endLocked();
            return hits;
        }
    }
}

void JGPPlayGameState::endRunLocked() {
    if (run_) {
        run_->requestStop();
        run_.reset();
    }
    // Cleared even when no run exists.
    pendingMovePasses_ = 0;
}

bool JGPPlayGameState::endLocked() {
    // Returning false here means a second end posts nothing.
    if (!run_) return false;
    gameOver_ = true;
    shouldAnimate_ = false;
    nextRedEnvelope_ = false;
    endRunLocked();
    gameTimer_ = 0;
    boom_ = singleBoom_ = doubleBoom_ = 0;
    // The result lines read the scores as they stand; the reset clears them only afterwards.
    postToScreen([](JGPPlayGameViewController& screen) { screen.applyAlphaView(true); });
    postToScreen([](JGPPlayGameViewController& screen) { screen.resetAfterGame(); });
    return true;
}

// ---- Spawning and moving ----

void JGPPlayGameState::newNextRedEnvelope() {
    std::lock_guard lock(mutex_);
    spawnLocked();
}

void JGPPlayGameState::showRedEvelope(long column, bool boom) {
    // Places exactly what it is given, without dice or limits.
    std::lock_guard lock(mutex_);
    placeLocked(column, boom);
}

void JGPPlayGameState::spawnLocked() {
    // Reaching the score limit on either side ends the game instead of placing another envelope.
    if (singleScore_ >= kScoreLimit || doubleScore_ >= kScoreLimit) {
        endLocked();
        return;
    }
    JGPDice dice;
    const long column = drawDie(dice, kColumnFaces);
    const long roll = drawDie(dice, kRollFaces);
    if (roll == kBoomRoll) {
        ++boom_;
        // boom_ counts every bomb roll; once it passes kBoomDrawLimit, a bomb roll places nothing
        // at all.
        if (boom_ > kBoomDrawLimit) return;
        placeLocked(column, true);
    } else {
        placeLocked(column, false);
    }
}

void JGPPlayGameState::placeLocked(long column, bool boom) {
    postToScreen([column, boom](JGPPlayGameViewController& screen) {
        screen.placeRedEnvelope(column, boom);
    });
}

void JGPPlayGameState::moveView() {
    // Posts a single pass directly, outside the pendingMovePasses_ count.
    postToScreen([](JGPPlayGameViewController& screen) { screen.movePass(1); });
}

int JGPPlayGameState::takeMovePasses(uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != movePassGeneration_) return 0;
    // Pending passes are cleared even when the answer is 0, so passes of a paused or ended run are
    // discarded. Example: three move ticks before the main queue runs post once, and the screen
    // then takes 3.
    const int passes = std::exchange(pendingMovePasses_, 0);
    if (!run_ || run_->generation != generation || !shouldAnimate_) return 0;
    return passes;
}

void JGPPlayGameState::postToScreen(ScreenWork work) const {
    // The screen is held weakly, so work for a closed screen is skipped.
    kit::dispatch::main().async([screen = screen_, work = std::move(work)] {
        if (auto target = screen.lock()) work(*target);
    });
}

bool JGPPlayGameState::isCurrent(const Run& run) const {
    // Runs are compared by identity, so a stopped run never matches the run that replaced it.
    return run_.get() == &run;
}

// ---- The loops ----

void JGPPlayGameState::runMoveLoop(std::shared_ptr<JGPPlayGameState> state,
                                   std::shared_ptr<Run> run) {
    LoopLife life(*state, Loop::Move);
    Beat beat(run->clock->now(), kMovePeriod);
    // The loop ends when a sleep is cut short by the run's end or when the tick reports false.
    while (run->sleepUntil(beat.next(*run->clock)) && state->moveTick(*run)) {
    }
}

void JGPPlayGameState::runSpawnLoop(std::shared_ptr<JGPPlayGameState> state,
                                    std::shared_ptr<Run> run) {
    LoopLife life(*state, Loop::Spawn);
    Beat beat(run->clock->now(), kSpawnPeriod);
    while (run->sleepUntil(beat.next(*run->clock)) && state->spawnTick(*run)) {
    }
}

void JGPPlayGameState::runClockLoop(std::shared_ptr<JGPPlayGameState> state,
                                    std::shared_ptr<Run> run) {
    LoopLife life(*state, Loop::Clock);
    Beat beat(run->clock->now(), kClockPeriod);
    while (run->sleepUntil(beat.next(*run->clock)) && state->clockTick(*run)) {
    }
}

void JGPPlayGameState::runTimeLimitWatch(std::shared_ptr<JGPPlayGameState> state,
                                         std::shared_ptr<Run> run) {
    LoopLife life(*state, Loop::TimeLimit);
    uint64_t seen = 0;
    // seen jumps to the latest count, so several ticks that arrive during one check lead to one
    // more check, not one per tick.
    while (std::optional<uint64_t> ticks = run->waitForTick(seen)) {
        seen = *ticks;
        if (!state->timeLimitCheck(*run)) return;
    }
}

bool JGPPlayGameState::moveTick(const Run& run) {
    std::lock_guard lock(mutex_);
    if (!isCurrent(run) || !shouldAnimate_) return false;
    // One pass waits on the main queue at most; later ones join it.
    if (pendingMovePasses_++ > 0) return true;
    const uint64_t generation = run.generation;
    postToScreen([generation](JGPPlayGameViewController& screen) {
        screen.movePassesOfRun(generation);
    });
    return true;
}

bool JGPPlayGameState::spawnTick(const Run& run) {
    std::lock_guard lock(mutex_);
    if (!isCurrent(run) || !nextRedEnvelope_) return false;
    spawnLocked();
    // spawnLocked can end the game through endLocked, so the run is checked again.
    return isCurrent(run);
}

bool JGPPlayGameState::clockTick(Run& run) {
    {
        std::lock_guard lock(mutex_);
        if (!isCurrent(run) || !shouldAnimate_) return false;
        const int64_t seconds = ++gameTimer_;
        postToScreen([seconds](JGPPlayGameViewController& screen) { screen.showGameTime(seconds); });
    }
    // The watch is woken only after gameTimer_ has been updated and mutex_ released, so its check
    // sees the new second.
    run.tick();
    return true;
}

bool JGPPlayGameState::timeLimitCheck(const Run& run) {
    std::lock_guard lock(mutex_);
    if (!isCurrent(run) || !shouldAnimate_) return false;
    // Example: with time_ 60 the checks pass up to gameTimer_ 59 and end the game at 60; with
    // time_ 0 the first tick ends it.
    if (gameTimer_ < time_) return true;
    endLocked();
    return false;
}

// ---- For tests ----

int JGPPlayGameState::liveLoops(Loop kind) const {
    return liveLoops_[int(kind)].load();
}

int JGPPlayGameState::liveLoopsOfAllGames() {
    // Counts the loops of every state, not just this one's.
    return gLiveLoopsOfAllGames.load();
}
