// Test fixture: a virtual clock for the run loop and every timer, so that timed behaviour runs as
// fast as the machine allows and no test sleeps.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"

namespace pgtest {

class VirtualTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<kit::VirtualClock>();
        kit::Clock::setCurrent(clock_);
        kit::RunLoop::main().adoptCurrentThreadAsMain();
        kit::RunLoop::main().reset();
    }
    void TearDown() override {
        clock_->settle();
        kit::RunLoop::main().reset();
        kit::Clock::setCurrent(nullptr);
    }

    void advance(double seconds) { clock_->advance(seconds); }
    double now() const { return clock_->now(); }
    kit::VirtualClock& clock() { return *clock_; }

    std::shared_ptr<kit::VirtualClock> clock_;
};

}  // namespace pgtest
