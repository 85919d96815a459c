// What a red-envelope game's four background loops share with its screen: the run flags, the
// counters and settings of the game, the loops themselves (move, spawn, clock and time-limit watch)
// and the view work they hand to the main queue.
//
// The screen owns the state; each loop holds the state too, never the screen. What a loop changes
// on screen is posted to the main queue with the screen held weakly, so a loop or a posted block
// that outlives its screen touches nothing of it.
//
// One lock keeps every value. Each change of the game's course (start, pause, end, leaving) and each
// loop tick take it, so a tick happens wholly before such a change or not at all, and what a tick
// posts to the main queue comes before what the change posts.
//
// Each start makes a new run: a generation number, a stop token and the clock in force. A loop
// belongs to one run and works only while its run is the current one and its flag is set; a pause,
// an end or leaving ends the run and wakes its loops at once. So pausing and resuming, however
// fast, never leaves two loops of one kind at work, and the loops of a screen that goes end at once.
//
// The move loop's passes coalesce: while one pass waits on the main queue, later ones join it (it
// then moves the views by all their steps at once), so a slow main thread never gets a pile of
// move work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class JGPPlayGameViewController;

class JGPPlayGameState : public std::enable_shared_from_this<JGPPlayGameState> {
  public:
    enum class Loop { Move, Spawn, Clock, TimeLimit };
    static constexpr int kLoopKinds = 4;

    static constexpr double kMovePeriod = 0.01;   // seconds
    static constexpr double kSpawnPeriod = 0.2;   // seconds
    static constexpr double kClockPeriod = 1.0;   // seconds
    static constexpr int64_t kScoreLimit = 100;   // envelopes that end the game
    static constexpr int64_t kBoomHitLimit = 3;   // bombs of one side that end the game
    static constexpr int64_t kBoomDrawLimit = 10; // bomb draws per game that place a bomb
    static constexpr int kColumnFaces = 4;
    static constexpr int kRollFaces = 10;
    static constexpr int kBoomRoll = 5;           // the roll that draws a bomb

    explicit JGPPlayGameState(std::weak_ptr<JGPPlayGameViewController> screen);
    ~JGPPlayGameState();

    // Points a view rises per move pass at a speed (1 slow, 2 medium, 3 fast).
    static long stepForSpeed(int speed);

    // ---- Values (any thread) ----
    bool shouldAnimate() const;
    bool nextRedEnvelope() const;
    bool gameOver() const;
    int64_t gameTimer() const;
    int64_t time() const;
    int speed() const;
    int64_t singleScore() const;
    int64_t doubleScore() const;
    int64_t boom() const;
    int64_t singleBoom() const;
    int64_t doubleBoom() const;
    // Whether a game is under way: started and not paused, ended or left since.
    bool isRunning() const;

    // Set-up: both run flags on, gameOver off, the game's length and speed.
    void setUp(int64_t time, int speed);

    // ---- The course of the game ----
    // Starts or resumes: both flags on, a new run (the one before ends), and the four loops, each
    // one task on the global queue, in the order move, spawn, clock, time-limit watch.
    void start();
    // Pause: both flags and gameOver off, the run ends. False (nothing changed) when no game runs.
    bool pause();
    // The end of a running game, once: gameOver on, both flags off, the run ends, the clock and the
    // bomb counts to 0; then the overlay with the result lines and the reset after the game are
    // posted to the main queue, in that order. False when no game runs (it had ended already).
    bool end();
    // Leaving the screen: scores, time, clock and bomb counts to 0, both flags off, the run ends.
    void leave();
    // The scores and bomb counts of both sides to 0 (the reset after a game).
    void resetScores();

    // A tap on a button tagged with an envelope view kind, while a game runs: the side's score
    // (envelopes) or bomb count (bombs) plus 1, and for a side's third bomb the end of the game.
    // Answers the new count, or nothing when no game runs.
    std::optional<int64_t> tap(int tag);

    // ---- Spawning and moving ----
    // One spawn tick outside the loops (the screen's set-up): ends a running game when a score has
    // reached the limit, else draws a column and a roll and places an envelope or a bomb.
    void newNextRedEnvelope();
    // Places an envelope or a bomb in a column (the views are made on the main queue).
    void showRedEvelope(long column, bool boom);
    // One move pass on the main queue.
    void moveView();
    // The move passes waiting for the screen: the pass posted for run `generation` takes them all
    // (0 when that run is over, or when the pass came from moveView and none wait).
    int takeMovePasses(uint64_t generation);

    // ---- For tests ----
    // The loops of this game that are running (of one kind), and of every game in the process.
    int liveLoops(Loop kind) const;
    static int liveLoopsOfAllGames();
    uint64_t generation() const;

  private:
    class Run;
    class LoopLife;

    using ScreenWork = std::function<void(JGPPlayGameViewController&)>;

    // Posts work for the screen to the main queue; it runs only if the screen still exists.
    void postToScreen(ScreenWork work) const;
    // With the lock held:
    bool isCurrent(const Run& run) const;
    void endRunLocked();
    bool endLocked();
    void spawnLocked();
    void placeLocked(long column, bool boom);

    // The loops (each on its own background thread).
    static void runMoveLoop(std::shared_ptr<JGPPlayGameState> state, std::shared_ptr<Run> run);
    static void runSpawnLoop(std::shared_ptr<JGPPlayGameState> state, std::shared_ptr<Run> run);
    static void runClockLoop(std::shared_ptr<JGPPlayGameState> state, std::shared_ptr<Run> run);
    static void runTimeLimitWatch(std::shared_ptr<JGPPlayGameState> state,
                                  std::shared_ptr<Run> run);
    // A tick of each loop; false when the loop is to end.
    bool moveTick(const Run& run);
    bool spawnTick(const Run& run);
    bool clockTick(Run& run);
    bool timeLimitCheck(const Run& run);

    const std::weak_ptr<JGPPlayGameViewController> screen_;

    mutable std::mutex mutex_;
    bool shouldAnimate_ = false;
    bool nextRedEnvelope_ = false;
    bool gameOver_ = false;
    int64_t gameTimer_ = 0;
    int64_t time_ = 0;
    int speed_ = 1;
    int64_t singleScore_ = 0;
    int64_t doubleScore_ = 0;
    int64_t boom_ = 0;
    int64_t singleBoom_ = 0;
    int64_t doubleBoom_ = 0;
    std::shared_ptr<Run> run_;  // the current run; null when no game runs
    uint64_t generation_ = 0;
    int pendingMovePasses_ = 0;        // passes of the current run waiting for the screen
    uint64_t movePassGeneration_ = 0;  // the run they belong to

    std::atomic<int> liveLoops_[kLoopKinds] = {};
};
