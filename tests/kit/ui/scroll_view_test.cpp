// Scroll views: dragging moves the content with the finger, at half pace beyond the edges and
// springing back on release; a flick glides on and slows to a stop; animated offsets on the
// clock; negative insets; a drag that starts on a button takes the touch from it.
#include "kit/ui/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/ui/button.h"
#include "view_fixture.h"

namespace {

using kit::Application;
using kit::Point;
using kit::Rect;
using kit::ScrollView;
using kit::TouchPhase;

class Recorder : public kit::ScrollViewDelegate {
  public:
    std::vector<Point> offsets;
    std::vector<std::string> events;
    void scrollViewDidScroll(ScrollView& s) override { offsets.push_back(s.contentOffset()); }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin drag"); }
    void scrollViewDidEndDragging(ScrollView&, bool) override { events.push_back("end drag"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        events.push_back("end animation");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("end glide"); }
};

class ScrollViewTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
        scroll = ScrollView::make(Rect(0, 0, 320, 400));
        scroll->setContentSize({320, 1000});
        window->addSubview(scroll);
        recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
    }
    // A drag in steps of at most 10 points every 10 ms: a flick of 1000 points per second when it
    // lifts at once. `rest` holds the finger still that long before it lifts.
    void drag(Point from, Point to, bool lift = true, double rest = 0) {
        Application::shared().handleTouch(1, TouchPhase::Began, from);
        const int steps = int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 10));
        for (int i = 1; i <= steps; ++i) {
            advance(0.01);
            Application::shared().handleTouch(1, TouchPhase::Moved,
                                              from + (to - from) * (double(i) / steps));
        }
        advance(rest);
        if (lift) Application::shared().handleTouch(1, TouchPhase::Ended, to);
    }

    kit::WindowPtr window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(ScrollViewTest, DragMovesTheContentWithTheFinger) {
    drag({160, 300}, {160, 180}, true, 0.2);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 120});
    EXPECT_EQ(scroll->bounds().origin, scroll->contentOffset());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin drag", "end drag"}));
    ASSERT_FALSE(recorder->offsets.empty());
    viewtest::expectPointNear(recorder->offsets.back(), {0, 120});
    // The finger rested before it lifted: nothing moves after the lift.
    advance(1);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 120});
    // Content no wider than the view: a sideways drag does not move it sideways.
    drag({200, 300}, {100, 250}, true, 0.2);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 170});
}

TEST_F(ScrollViewTest, BeyondTheEdgeFollowsAtHalfPaceAndSpringsBack) {
    drag({160, 100}, {160, 300}, false);
    viewtest::expectPointNear(scroll->contentOffset(), {0, -100});
    Application::shared().handleTouch(1, TouchPhase::Ended, {160, 300});
    EXPECT_TRUE(scroll->isScrollAnimating());
    advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_LT(scroll->contentOffset().y, 0);
    EXPECT_GT(scroll->contentOffset().y, -100);
    advance(ScrollView::kScrollAnimationDuration);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 0});
    EXPECT_EQ(recorder->events.back(), "end animation");

    // Without bouncing the edge holds.
    scroll->setBounces(false);
    drag({160, 100}, {160, 300});
    viewtest::expectPointNear(scroll->contentOffset(), {0, 0});
}

TEST_F(ScrollViewTest, AFlickGlidesOnSlowingDownUntilItStops) {
    drag({160, 300}, {160, 200});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin drag", "end drag"}));
    EXPECT_TRUE(scroll->isDecelerating());
    advance(1.0 / 120);  // between two of the glide's steps (60 a second)
    advance(0.1);
    const double early = scroll->contentOffset().y;
    advance(0.1);
    const double later = scroll->contentOffset().y;
    EXPECT_GT(early - 100, later - early);  // slowing down
    EXPECT_GT(later, early);
    // At the normal rate it keeps 0.998 of its speed per millisecond: 0.4 s on, a tenth of a
    // second carries it 0.998^400 as far.
    advance(0.3);
    const double on = scroll->contentOffset().y;
    advance(0.1);
    EXPECT_NEAR((scroll->contentOffset().y - on) / (later - early), std::pow(0.998, 400), 0.005);
    advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->events.back(), "end glide");
    // About half the speed in points, at the normal rate.
    EXPECT_GT(scroll->contentOffset().y, 100 + 350);
    EXPECT_LT(scroll->contentOffset().y, 100 + 550);
    const double rest = scroll->contentOffset().y;
    advance(1);
    EXPECT_EQ(scroll->contentOffset().y, rest);
}

TEST_F(ScrollViewTest, AGlideRunsBeyondTheEndAndSpringsBack) {
    scroll->setContentOffset({0, 500});
    drag({160, 300}, {160, 200});
    double furthest = 0;
    for (int i = 0; i < 300 && (scroll->isDecelerating() || i == 0); ++i) {
        advance(1.0 / 60);
        furthest = std::max(furthest, scroll->contentOffset().y);
    }
    EXPECT_GT(furthest, 600);  // beyond the end, 1000 - 400
    EXPECT_LE(furthest, 600 + 400 * 0.25 + 1e-6);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 600});
    EXPECT_EQ(recorder->events.back(), "end glide");

    // Without bouncing it stops at the end.
    scroll->setBounces(false);
    scroll->setContentOffset({0, 500});
    drag({160, 300}, {160, 200});
    advance(0.05);
    EXPECT_LE(scroll->contentOffset().y, 600);
    advance(3);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 600});
}

TEST_F(ScrollViewTest, ATouchStopsAGlideWhereItIs) {
    drag({160, 300}, {160, 200});
    advance(0.2);
    Application::shared().handleTouch(2, TouchPhase::Began, {160, 300});
    EXPECT_FALSE(scroll->isDecelerating());
    const double stopped = scroll->contentOffset().y;
    advance(1);
    EXPECT_EQ(scroll->contentOffset().y, stopped);
    Application::shared().handleTouch(2, TouchPhase::Ended, {160, 300});
    advance(1);
    EXPECT_EQ(scroll->contentOffset().y, stopped);
}

TEST_F(ScrollViewTest, NegativeInsetsMoveTheRange) {
    // A negative top inset hides the first 150 points of the content: a drag settles at 150.
    scroll->setContentInset({-150, 0, 46, 0});
    EXPECT_EQ(scroll->minimumContentOffset(), Point(0, 150));
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 1000 + 46 - 400));
    drag({160, 100}, {160, 120});
    advance(1);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 150});
}

TEST_F(ScrollViewTest, AnimatedOffsetRunsOnTheClock) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    advance(ScrollView::kScrollAnimationDuration / 2);
    const double mid = scroll->contentOffset().y;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 300);
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 300));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"end animation"}));
    // Each step was reported, rising to the end.
    ASSERT_GE(recorder->offsets.size(), 3u);
    for (size_t i = 1; i < recorder->offsets.size(); ++i) {
        EXPECT_GE(recorder->offsets[i].y, recorder->offsets[i - 1].y);
    }
    // Inside a view animation block the bounds animate; the model is set at once.
    kit::View::animate(0.23, [&] { scroll->setContentOffset({0, 144}); });
    EXPECT_EQ(scroll->contentOffset(), Point(0, 144));
    advance(0.1);
    double shown = scroll->layer()->presentationLayer()->bounds().y();
    EXPECT_GT(shown, 144);
    EXPECT_LT(shown, 300);
}

TEST_F(ScrollViewTest, DisabledScrollingIgnoresDrags) {
    scroll->setScrollEnabled(false);
    drag({160, 300}, {160, 100});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_TRUE(recorder->offsets.empty());
}

TEST_F(ScrollViewTest, DragThatStartsOnAButtonCancelsIt) {
    auto button = kit::Button::make(kit::ButtonType::Custom, Rect(100, 250, 120, 100));
    scroll->addSubview(button);
    std::vector<std::string> events;
    button->addTarget(kit::ControlEvent::TouchDown | kit::ControlEvent::TouchCancel |
                          kit::ControlEvent::TouchUpInside,
                      [&](kit::Control&, kit::ControlEvent e) {
                          events.push_back(e == kit::ControlEvent::TouchCancel ? "cancel"
                                           : e == kit::ControlEvent::TouchDown ? "down"
                                                                               : "up");
                      });
    drag({160, 300}, {160, 200});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));
    viewtest::expectPointNear(scroll->contentOffset(), {0, 100});
}

}  // namespace
