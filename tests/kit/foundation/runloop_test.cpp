#include "kit/foundation/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/virtual_time.h"

namespace {

using RunLoopTest = pgtest::VirtualTimeTest;

TEST_F(RunLoopTest, PostedWorkRunsInOrderAndNeverInsideThePost) {
    std::vector<int> order;
    kit::dispatch::main().async([&] {
        order.push_back(1);
        kit::dispatch::main().async([&] { order.push_back(3); });
    });
    kit::dispatch::main().async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    advance(0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, TimersFireInTimeOrderAtTheirVirtualTime) {
    std::vector<std::pair<std::string, double>> fired;
    double start = now();
    kit::dispatch::main().after(0.3, [&] { fired.push_back({"b", now() - start}); });
    kit::dispatch::main().after(0.1, [&] { fired.push_back({"a", now() - start}); });
    auto repeating = kit::Timer::schedule(0.25, true, [&](kit::Timer& t) {
        fired.push_back({"r", now() - start});
        if (fired.size() >= 4) t.invalidate();
    });
    advance(0.2);
    ASSERT_EQ(fired.size(), 1u);
    advance(1.0);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].first, "a");
    EXPECT_NEAR(fired[0].second, 0.1, 1e-9);
    EXPECT_EQ(fired[1].first, "r");
    EXPECT_NEAR(fired[1].second, 0.25, 1e-9);
    EXPECT_EQ(fired[2].first, "b");
    EXPECT_EQ(fired[3].first, "r");
    EXPECT_NEAR(fired[3].second, 0.5, 1e-9);
    EXPECT_FALSE(repeating->isValid());
    EXPECT_NEAR(now() - start, 1.2, 1e-9);
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFires) {
    int count = 0;
    auto timer = kit::Timer::schedule(1.0, false, [&](kit::Timer&) { ++count; });
    timer->invalidate();
    advance(2);
    EXPECT_EQ(count, 0);
}

TEST_F(RunLoopTest, BackgroundLoopSleepsOnTheVirtualClockAndStops) {
    std::atomic<int> ticks{0};
    std::vector<double> seen;
    auto stop = std::make_shared<kit::StopToken>();
    double start = now();
    kit::dispatch::global().async([&, stop] {
        while (kit::Clock::current().sleepFor(0.2, stop.get())) {
            int n = ++ticks;
            kit::dispatch::main().async([&, n] {
                seen.push_back(now() - start);
                (void)n;
            });
        }
    });
    advance(1.0);
    EXPECT_EQ(ticks.load(), 5);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_NEAR(seen[0], 0.2, 1e-9);
    EXPECT_NEAR(seen[4], 1.0, 1e-9);
    stop->requestStop();
    advance(1.0);
    EXPECT_EQ(ticks.load(), 5);
}

TEST_F(RunLoopTest, AdvanceWaitsForALoopWokenByItsStopToken) {
    // What a loop does on waking to its stop is done before the advance that follows returns.
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> finished{false};
        auto stop = std::make_shared<kit::StopToken>();
        kit::dispatch::global().async([&, stop] {
            while (kit::Clock::current().sleepFor(10, stop.get())) {
            }
            finished = true;
        });
        advance(0);
        stop->requestStop();
        advance(0);
        ASSERT_TRUE(finished.load()) << "round " << round;
    }
}

TEST_F(RunLoopTest, BusyMainThreadLetsLoopsRunAndHoldsItsOwnWork) {
    std::atomic<int> ticks{0};
    auto stop = std::make_shared<kit::StopToken>();
    kit::dispatch::global().async([&, stop] {
        while (kit::Clock::current().sleepFor(0.01, stop.get())) {
            ++ticks;
            kit::dispatch::main().async([] {});
        }
    });
    bool timerFired = false;
    kit::dispatch::main().after(0.05, [&] { timerFired = true; });
    const double start = now();
    clock().advanceWhileMainThreadIsBusy(0.1);
    EXPECT_NEAR(now() - start, 0.1, 1e-9);
    EXPECT_EQ(ticks.load(), 10);
    EXPECT_EQ(kit::RunLoop::main().postedWorkCount(), 10u);
    EXPECT_FALSE(timerFired);
    advance(0);
    EXPECT_EQ(kit::RunLoop::main().postedWorkCount(), 0u);
    EXPECT_TRUE(timerFired);
    stop->requestStop();
    advance(0);
}

// Background work on virtual time takes turns: each piece runs alone, from its waking until it
// sleeps again, and the main thread's work of an instant comes before the background work it
// released. Each piece here posts twice with a long stretch of its own between: run side by side,
// their posts would interleave as the threads happen to run.
TEST_F(RunLoopTest, BackgroundWorkTakesTurnsInAFixedOrder) {
    std::vector<std::string> posted;
    auto post = [&posted](std::string what) {
        kit::dispatch::main().async([&posted, what] { posted.push_back(what); });
    };
    auto stretch = [] {
        for (int i = 0; i < 2000; ++i) std::this_thread::yield();
    };
    auto stop = std::make_shared<kit::StopToken>();
    for (const std::string name : {"a", "b", "c"}) {
        kit::dispatch::global().async([=] {
            while (kit::Clock::current().sleepFor(0.1, stop.get())) {
                post(name + "1");
                stretch();
                post(name + "2");
            }
        });
    }
    // Work the main thread queues waits until the main thread waits on the clock.
    kit::dispatch::main().after(0.2, [&] {
        kit::dispatch::global().async([=] { post("queued"); });
        stretch();
        posted.push_back("main");
    });
    advance(0.2);
    stop->requestStop();
    advance(0);
    // At 0.1 s the loops in the order they went to sleep; at 0.2 s the main thread's timer first,
    // then the loops, then the work the timer queued.
    const std::vector<std::string> expected = {"a1", "a2", "b1", "b2", "c1", "c2", "main",
                                               "a1", "a2", "b1", "b2", "c1", "c2", "queued"};
    EXPECT_EQ(posted, expected);
}

TEST_F(RunLoopTest, GlobalAfterRunsOnceItsDelayHasPassed) {
    std::atomic<bool> ran{false};
    kit::dispatch::global().after(0.5, [&] { ran = true; });
    advance(0.49);
    EXPECT_FALSE(ran.load());
    advance(0.01);
    EXPECT_TRUE(ran.load());
}

TEST_F(RunLoopTest, GlobalWorkRunsOnPooledThreadsAndKeepsTheClockItStartedWith) {
    // One piece after another: the pool's threads take them in turn, no thread a piece (run alone,
    // the test has the pool's one thread do all twenty; other tests of this program may have left
    // idle threads that share them).
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> done{false};
        kit::dispatch::global().async([&] {
            threads.insert(std::this_thread::get_id());
            done = true;
        });
        advance(0);
        ASSERT_TRUE(done.load());
    }
    EXPECT_LT(threads.size(), 20u);

    // A loop started on this clock keeps it after a test installs another.
    auto stop = std::make_shared<kit::StopToken>();
    std::atomic<int> ticks{0};
    std::atomic<bool> sameClock{true};
    const std::shared_ptr<kit::Clock> started = clock_;
    kit::dispatch::global().async([&, stop] {
        while (kit::Clock::current().sleepFor(1, stop.get())) {
            if (kit::Clock::currentShared() != started) sameClock = false;
            ++ticks;
        }
    });
    advance(2);
    kit::Clock::setCurrent(std::make_shared<kit::VirtualClock>());
    advance(2);
    stop->requestStop();  // reaches the loop on its clock, no longer the current one
    advance(0);
    kit::Clock::setCurrent(clock_);
    EXPECT_EQ(ticks.load(), 4);
    EXPECT_TRUE(sameClock.load());
}

TEST(BackgroundWorkExitTest, TheProgramExitsCleanlyWithWorkInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Loops nobody stops, asleep on the real clock for an hour, and work queued behind a
            // delay: exit stops the loops, which say so, and joins them before statics go.
            auto never = std::make_shared<kit::StopToken>();
            std::atomic<int> asleep{0};
            for (int i = 0; i < 4; ++i) {
                kit::dispatch::global().async([never, i, &asleep] {
                    ++asleep;
                    while (kit::Clock::current().sleepFor(3600, never.get())) {
                    }
                    std::fprintf(stderr, "loop %d ended\n", i);
                });
            }
            kit::dispatch::global().after(3600, [] { std::fprintf(stderr, "too late\n"); });
            while (asleep.load() < 4) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^(loop [0-3] ended\n){4}$");
}

}  // namespace
