// Shared fixture of the view tests: a virtual clock, a fresh application and a 320 × 568 screen
// at scale 2.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/ui/application.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "kit/ui/window.h"
#include "support/virtual_time.h"

namespace viewtest {

// Tests step animations deterministically on the virtual clock of the base class by calling
// advance().
class ViewFixture : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        pgtest::VirtualTimeTest::SetUp();
        // Application and screen are global state. Resetting them here and again in TearDown keeps
        // one test's state from reaching the next.
        kit::Application::shared().reset();
        // At scale 2, images rendered at screen scale have twice as many pixels per side as
        // points.
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
    }
    void TearDown() override {
        kit::Application::shared().reset();
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
        // The clock base is torn down last, after the shared state has been reset.
        pgtest::VirtualTimeTest::TearDown();
    }

    // A visible key window of the screen's size, white.
    kit::WindowPtr showWindow() {
        kit::WindowPtr w = kit::Window::make();
        w->setBackgroundColor(kit::Color::white());
        // Only after this call is the window key and shown.
        w->makeKeyAndVisible();
        return w;
    }

    // A plain view of the given frame and colour; with the default clear colour it draws nothing
    // of its own.
    static kit::ViewPtr box(const kit::Rect& frame, const kit::Color& color = kit::Color::clear()) {
        kit::ViewPtr v = kit::View::make(frame);
        v->setBackgroundColor(color);
        return v;
    }
};

// Compares the four rect fields separately within tol, so a failure names the field that is off.
// The default 1e-6 absorbs rounding from transforms.
inline void expectRectNear(const kit::Rect& got, const kit::Rect& want, double tol = 1e-6) {
    EXPECT_NEAR(got.origin.x, want.origin.x, tol);
    EXPECT_NEAR(got.origin.y, want.origin.y, tol);
    EXPECT_NEAR(got.size.width, want.size.width, tol);
    EXPECT_NEAR(got.size.height, want.size.height, tol);
}

inline void expectPointNear(kit::Point got, kit::Point want, double tol = 1e-6) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// A view that records the touch events it gets ("began 1 (10,20)" ...), in its own coordinates.
class RecordingView : public kit::View {
  public:
    using kit::View::View;
    // One entry per touch for each call, in call order.
    std::vector<std::string> events;

    void touchesBegan(const std::vector<kit::Touch>& t) override { note("began", t); }
    void touchesMoved(const std::vector<kit::Touch>& t) override { note("moved", t); }
    void touchesEnded(const std::vector<kit::Touch>& t) override { note("ended", t); }
    void touchesCancelled(const std::vector<kit::Touch>& t) override { note("cancelled", t); }

  private:
    void note(const char* what, const std::vector<kit::Touch>& touches) {
        for (const kit::Touch& t : touches) {
            // Converted into this view's coordinates, then rounded to whole points with lround,
            // halves away from zero: (9.5, 20.4) is written "(10,20)".
            const kit::Point p = t.locationInView(this);
            events.push_back(std::string(what) + " " + std::to_string(t.id) + " (" +
                             std::to_string(int(std::lround(p.x))) + "," +
                             std::to_string(int(std::lround(p.y))) + ")");
        }
    }
};

}  // namespace viewtest
