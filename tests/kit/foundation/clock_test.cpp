// The virtual clock at the edges of time: deadlines and steps too far off to count in
// nanoseconds (a server's 10^10-second ad, an infinite wait, NaN) saturate instead of
// overflowing, so that an advance always returns.
#include "kit/foundation/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "kit/foundation/runloop.h"
#include "support/virtual_time.h"

namespace {

using ClockTest = pgtest::VirtualTimeTest;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(ClockTest, TimersTooFarOffNeverFireAndNeverHoldUpAnAdvance) {
    const double start = now();
    int tooFarFired = 0;
    int nearFired = 0;
    double farFiredAt = 0;
    for (double delay : {1e10, 1e11, 1e300, kInfinity}) {
        kit::dispatch::main().after(delay, [&] { ++tooFarFired; });
    }
    auto never = kit::Timer::scheduleAt(kNaN, [&](kit::Timer&) { ++tooFarFired; });
    kit::dispatch::main().after(2, [&] { ++nearFired; });
    // Far enough that a nanosecond is finer than a double can show at that time.
    kit::dispatch::main().after(4e9 + 0.3, [&] { farFiredAt = now(); });

    advance(5);
    EXPECT_EQ(nearFired, 1);
    EXPECT_NEAR(now() - start, 5, 1e-9);
    advance(5e9);
    EXPECT_NEAR(farFiredAt - start, 4e9 + 0.3, 1e-5);
    EXPECT_NEAR(now() - start, 5e9 + 5, 1e-5);

    // Time runs on to the last instant the clock can show, about 292 years on, and stops there.
    advance(1e10);
    advance(kInfinity);
    EXPECT_GT(now(), 9.2e9);
    EXPECT_TRUE(std::isfinite(now()));
    EXPECT_EQ(tooFarFired, 0);
    const double end = now();
    advance(1);
    EXPECT_EQ(now(), end);
}

TEST_F(ClockTest, StepsThatAreNotPositiveNumbersLeaveTimeWhereItIs) {
    const double start = now();
    for (double step : {-1.0, -kInfinity, kNaN, 0.0}) {
        advance(step);
        clock().advanceWhileMainThreadIsBusy(step);
        EXPECT_EQ(now(), start) << step;
    }
}

TEST_F(ClockTest, BackgroundSleepsTooLongToCountEndOnlyByTheirStopToken) {
    for (double seconds : {1e10, 1e300, kInfinity, kNaN}) {
        std::atomic<int> wakes{0};
        std::atomic<bool> finished{false};
        auto stop = std::make_shared<kit::StopToken>();
        kit::dispatch::global().async([&, stop, seconds] {
            while (kit::Clock::current().sleepFor(seconds, stop.get())) ++wakes;
            finished = true;
        });
        advance(1e12);
        EXPECT_EQ(wakes.load(), 0) << seconds;
        stop->requestStop();
        advance(0);
        EXPECT_TRUE(finished.load()) << seconds;
    }
}

}  // namespace
