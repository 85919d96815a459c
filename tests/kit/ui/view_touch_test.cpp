// Touches from the host: hit-testing across windows, delivery with ids, forwarding up the
// responder chain, cancellation when a view leaves its window; gesture recognisers (tap, long
// press, pan) and their exclusion rules.
#include <gtest/gtest.h>

#include "kit/ui/gesture.h"
#include "kit/ui/view.h"
#include "view_fixture.h"

namespace {

using kit::Application;
using kit::GestureRecognizerState;
using kit::Point;
using kit::Rect;
using kit::TouchPhase;
using kit::View;
using kit::ViewPtr;
using viewtest::RecordingView;
using Strings = std::vector<std::string>;

// Fixture that shows a window before each test and feeds touches through the shared application's
// handleTouch, so hit-testing, delivery and recognisers run just as they would for touches from
// the host.
class ViewTouchTest : public viewtest::ViewFixture {
  protected:
    // The base setup runs before showWindow, so every test starts with one visible window that
    // acts as the root for hit-testing.
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
    }
    // Sends one phase of the touch with this id. Points are in window coordinates, and each view
    // receives them converted into its own coordinates.
    static void touch(int64_t id, TouchPhase phase, Point p) {
        Application::shared().handleTouch(id, phase, p);
    }
    // A Began and an Ended at the same point, 0.05 s apart. The default id is 1, which can be
    // reused because each tap ends its touch.
    void tap(Point p, int64_t id = 1) {
        touch(id, TouchPhase::Began, p);
        advance(0.05);
        touch(id, TouchPhase::Ended, p);
    }
    // Returns the typed pointer so the test can read the view's recorded events after it has been
    // added to the parent.
    std::shared_ptr<RecordingView> recording(const Rect& frame, const ViewPtr& parent) {
        auto v = kit::make<RecordingView>(frame);
        parent->addSubview(v);
        return v;
    }
    kit::WindowPtr window;
};

// Touch 2 lands at window x 210, which is 10 points into the right view's frame; with the bounds
// origin at -50 that becomes local -40, and its end at 220 becomes -30. Touch 1 keeps reporting in
// the left view's coordinates even after it moves over the right view, because a touch stays bound
// to the view it began on.
TEST_F(ViewTouchTest, SeveralTouchesGoToTheirOwnViews) {
    auto left = recording({0, 0, 100, 100}, window);
    auto right = recording({200, 0, 100, 100}, window);
    right->setBounds({-50, 0, 100, 100});  // its own coordinates start at -50

    touch(1, TouchPhase::Began, {10, 10});
    touch(2, TouchPhase::Began, {210, 20});
    touch(1, TouchPhase::Moved, {300, 30});  // stays with the view it began on
    touch(2, TouchPhase::Ended, {220, 20});
    touch(1, TouchPhase::Ended, {300, 40});
    // Touch 1 has already ended, so this phase matches no active touch and is dropped without
    // being recorded.
    touch(1, TouchPhase::Moved, {0, 0});  // over: ignored

    EXPECT_EQ(left->events, (Strings{"began 1 (10,10)", "moved 1 (300,30)", "ended 1 (300,40)"}));
    EXPECT_EQ(right->events, (Strings{"began 2 (-40,20)", "ended 2 (-30,20)"}));
    // Every touch that has ended must be released from the application's table of active touches.
    EXPECT_EQ(Application::shared().activeTouchCount(), 0u);
}

// The plain child covers (50,50) to (100,100) but does not handle touches, so touch 7 passes up to
// the parent. The parent sits at the origin, so the coordinates it reports match the window's.
TEST_F(ViewTouchTest, UnhandledTouchesTravelUpTheResponderChain) {
    auto parent = recording({0, 0, 200, 200}, window);
    ViewPtr child = View::make({50, 50, 50, 50});  // a plain view passes touches on
    parent->addSubview(child);
    touch(7, TouchPhase::Began, {60, 60});
    touch(7, TouchPhase::Ended, {60, 60});
    EXPECT_EQ(parent->events, (Strings{"began 7 (60,60)", "ended 7 (60,60)"}));

    // A controller of the child's comes first.
    struct Controller : kit::Responder {
        using kit::Responder::Responder;
        // Held as a weak_ptr so the controller does not keep the view alive. Once the view is
        // gone, nextResponder returns null and the chain ends.
        std::weak_ptr<View> view;
        int count = 0;
        // Links the controller back into the chain at the child's superview, so forwarding
        // continues from the controller to the parent.
        kit::ResponderPtr nextResponder() const override {
            auto v = view.lock();
            return v ? v->superview() : nullptr;
        }
        // Counts the touch, then calls the base handler, which forwards to nextResponder. The
        // parent's "began 8" entry depends on this forwarding.
        void touchesBegan(const std::vector<kit::Touch>& t) override {
            ++count;
            Responder::touchesBegan(t);
        }
    };
    auto controller = kit::make<Controller>();
    controller->view = child;
    // Installing the controller places it between the child and its superview in the responder
    // chain.
    child->setViewController(controller);
    touch(8, TouchPhase::Began, {60, 60});
    EXPECT_EQ(controller->count, 1);
    EXPECT_EQ(parent->events.back(), "began 8 (60,60)");
}

// The top window spans y 100 to 200, so the tap at (10,150) lands inside it at local y 50. The tap
// at (10,50) misses it and falls through to the window below.
TEST_F(ViewTouchTest, TopmostWindowIsHitFirst) {
    auto below = recording({0, 0, 320, 568}, window);
    kit::WindowPtr top = kit::Window::make({0, 100, 320, 100});
    auto above = recording({0, 0, 320, 100}, top);
    top->setHidden(false);
    // A window shown later is placed after earlier ones in the list and is hit-tested first.
    EXPECT_EQ(Application::shared().windows().back(), top);

    tap({10, 150}, 1);
    tap({10, 50}, 2);
    EXPECT_EQ(above->events, (Strings{"began 1 (10,50)", "ended 1 (10,50)"}));
    ASSERT_EQ(below->events, (Strings{"began 2 (10,50)", "ended 2 (10,50)"}));

    // A higher level wins over the order of showing.
    window->setWindowLevel(1);
    // With level 1, the earlier window is now above the top window, so the same point reaches the
    // window below at its own coordinates (10,150).
    tap({10, 150}, 3);
    EXPECT_EQ(below->events.back(), "ended 3 (10,150)");
    // A hidden window is skipped during hit-testing. After the level is reset, tap 4 goes below,
    // and the top window's view stays at two events.
    top->setHidden(true);
    window->setWindowLevel(0);
    tap({10, 150}, 4);
    EXPECT_EQ(above->events.size(), 2u);
}

// Touch 1 is delivered to the inner view and touch 2 to the container, outside the inner view.
// Removing the container cancels the touches on it and on its descendant, each at the touch's last
// point.
TEST_F(ViewTouchTest, ViewLeavingTheWindowHasItsTouchesCancelled) {
    auto container = recording({0, 0, 200, 200}, window);
    auto v = recording({0, 0, 100, 100}, container);
    touch(1, TouchPhase::Began, {10, 10});
    touch(2, TouchPhase::Began, {150, 150});
    container->removeFromSuperview();
    EXPECT_EQ(v->events, (Strings{"began 1 (10,10)", "cancelled 1 (10,10)"}));
    EXPECT_EQ(container->events, (Strings{"began 2 (150,150)", "cancelled 2 (150,150)"}));
    // Cancelled touches are forgotten, so later phases for id 1 reach nobody.
    touch(1, TouchPhase::Moved, {20, 20});
    touch(1, TouchPhase::Ended, {20, 20});
    EXPECT_EQ(v->events.size(), 2u);
    EXPECT_EQ(Application::shared().activeTouchCount(), 0u);
}

// Checks that a view which leaves its window while handling Ended gets no extra "cancelled" entry
// for that same touch, and that the touch is still released.
TEST_F(ViewTouchTest, ViewRemovingItselfOnATouchGetsNothingMore) {
    struct Envelope : RecordingView {
        using RecordingView::RecordingView;
        // Records the end first, then detaches itself while the touch is still being delivered.
        void touchesEnded(const std::vector<kit::Touch>& t) override {
            RecordingView::touchesEnded(t);
            removeFromSuperview();
        }
    };
    auto envelope = kit::make<Envelope>(Rect{0, 0, 50, 50});
    window->addSubview(envelope);
    tap({10, 10});
    EXPECT_EQ(envelope->events, (Strings{"began 1 (10,10)", "ended 1 (10,10)"}));
    EXPECT_EQ(envelope->superview(), nullptr);
    EXPECT_EQ(Application::shared().activeTouchCount(), 0u);
}

// The recogniser sits on the window, which is an ancestor of the recording view. It reports the
// tap in the window's coordinates, (10,20). By default it cancels the view's touch when it
// recognises, so the view sees "cancelled" instead of "ended".
TEST_F(ViewTouchTest, TapRecogniserTakesTheTouchesFromTheView) {
    auto v = recording({0, 0, 100, 100}, window);
    std::vector<Point> taps;
    auto recognizer = kit::make<kit::TapGestureRecognizer>(
        [&](kit::TapGestureRecognizer& r) { taps.push_back(r.locationInView(r.view())); });
    window->addGestureRecognizer(recognizer);  // on an ancestor
    tap({10, 20});
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], (Point{10, 20}));
    EXPECT_EQ(v->events, (Strings{"began 1 (10,20)", "cancelled 1 (10,20)"}));
    EXPECT_EQ(recognizer->state(), GestureRecognizerState::Possible);  // reset for the next

    // Moving too far is no tap; the view then gets the whole sequence.
    v->events.clear();
    // A 30-point move on touch 2 makes the tap fail. The view then receives the whole sequence,
    // and no tap is recorded.
    touch(2, TouchPhase::Began, {10, 20});
    touch(2, TouchPhase::Moved, {40, 20});
    touch(2, TouchPhase::Ended, {40, 20});
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_EQ(v->events.back(), "ended 2 (40,20)");

    // Without cancelling, the view also gets the end.
    v->events.clear();
    // With cancelling off, the tap is still recognised, and the view receives its normal Ended as
    // well.
    recognizer->setCancelsTouchesInView(false);
    tap({30, 30}, 3);
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_EQ(v->events, (Strings{"began 3 (30,30)", "ended 3 (30,30)"}));

    // A disabled recogniser watches nothing.
    recognizer->setEnabled(false);
    // A disabled recogniser does not fire, so the count stays at two.
    tap({30, 30}, 4);
    EXPECT_EQ(taps.size(), 2u);
}

// Nothing has begun by 0.49 s, but the press has begun by 0.51 s, so the minimum duration lies
// between those two times. At the moment it begins, the view's touch is cancelled at its latest
// point.
TEST_F(ViewTouchTest, LongPressBeginsAfterTheMinimumDuration) {
    auto v = recording({0, 0, 200, 200}, window);
    std::vector<GestureRecognizerState> states;
    auto press = kit::make<kit::LongPressGestureRecognizer>(
        [&](kit::LongPressGestureRecognizer& r) { states.push_back(r.state()); });
    v->addGestureRecognizer(press);

    touch(1, TouchPhase::Began, {50, 50});
    advance(0.49);
    EXPECT_TRUE(states.empty());
    // A move of (5,2) is small enough to keep the press alive.
    touch(1, TouchPhase::Moved, {55, 52});  // within the allowed movement
    advance(0.02);
    EXPECT_EQ(states, std::vector{GestureRecognizerState::Began});
    EXPECT_EQ(v->events, (Strings{"began 1 (50,50)", "moved 1 (55,52)", "cancelled 1 (55,52)"}));
    // Once the press has begun, any distance of movement is reported as Changed, and lifting the
    // finger ends it.
    touch(1, TouchPhase::Moved, {120, 52});
    touch(1, TouchPhase::Ended, {120, 52});
    EXPECT_EQ(states, (std::vector{GestureRecognizerState::Began, GestureRecognizerState::Changed,
                                   GestureRecognizerState::Ended}));

    // Moving away or lifting early is no long press.
    states.clear();
    // Touch 2 moves 20 points before the press could begin, so it fails. Touch 3 lifts after 0.3
    // s, which is before the duration. Neither one triggers the action, and the view receives
    // touch 3's end normally.
    touch(2, TouchPhase::Began, {50, 50});
    touch(2, TouchPhase::Moved, {70, 50});
    advance(1);
    touch(2, TouchPhase::Ended, {70, 50});
    touch(3, TouchPhase::Began, {50, 50});
    advance(0.3);
    touch(3, TouchPhase::Ended, {50, 50});
    advance(1);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(v->events.back(), "ended 3 (50,50)");
}

// The pan recogniser reports translation in the window, the superview of cord. The first move is
// about 5 points, which is under the start distance, so nothing is reported. The next move, to y
// 70, is 20 points from the start, so the pan begins with (0,20).
TEST_F(ViewTouchTest, PanReportsTranslation) {
    ViewPtr cord = View::make({100, 0, 50, 100});
    window->addSubview(cord);
    std::vector<std::pair<GestureRecognizerState, Point>> reports;
    auto pan = kit::make<kit::PanGestureRecognizer>([&](kit::PanGestureRecognizer& r) {
        reports.emplace_back(r.state(), r.translationInView(r.view()->superview()));
    });
    cord->addGestureRecognizer(pan);

    touch(1, TouchPhase::Began, {120, 50});
    touch(1, TouchPhase::Moved, {121, 55});  // within the 10-point start distance
    EXPECT_TRUE(reports.empty());
    advance(0.1);
    touch(1, TouchPhase::Moved, {120, 70});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, GestureRecognizerState::Began);
    EXPECT_EQ(reports[0].second, (Point{0, 20}));
    // Velocity comes from the latest sample: from y 55 to y 70 is 15 points over the 0.1 s
    // advance, which gives 150 points per second.
    EXPECT_NEAR(pan->velocityInView(nullptr).y, 150, 1e-6);  // 15 points in 0.1 s

    // The action resets the translation, as a drag that moves its view does.
    pan->setTranslation({0, 0}, window);
    touch(1, TouchPhase::Moved, {125, 90});
    EXPECT_EQ(reports.back().first, GestureRecognizerState::Changed);
    EXPECT_EQ(reports.back().second, (Point{5, 20}));
    touch(1, TouchPhase::Ended, {125, 90});
    EXPECT_EQ(reports.back().first, GestureRecognizerState::Ended);
    // Three reports in all: Began, Changed and Ended.
    EXPECT_EQ(reports.size(), 3u);

    // Translations are in the given view's coordinates (its scale counts, its place does not).
    ViewPtr scaled = View::make({0, 0, 100, 100});
    scaled->setTransform(kit::AffineTransform::scale(2, 2));
    scaled->setUserInteractionEnabled(false);
    window->addSubview(scaled);
    touch(2, TouchPhase::Began, {120, 50});
    touch(2, TouchPhase::Moved, {120, 80});
    // Touch 2 moves 30 window points, which is 15 in the scaled view because translation is
    // divided by the view's scale.
    EXPECT_EQ(pan->translationInView(scaled), (Point{0, 15}));
    // A cancelled touch ends the pan in the Cancelled state, and the action reports that state.
    touch(2, TouchPhase::Cancelled, {120, 80});
    EXPECT_EQ(reports.back().first, GestureRecognizerState::Cancelled);
}

// The single-tap recogniser must wait for the double-tap recogniser to fail. After one tap nothing
// fires until the double tap gives up, by 0.4 s, and only then does "single" fire.
TEST_F(ViewTouchTest, SingleTapWaitsForTheDoubleTapToFail) {
    ViewPtr v = View::make({0, 0, 200, 200});
    window->addSubview(v);
    Strings log;
    auto single = kit::make<kit::TapGestureRecognizer>(
        [&](kit::TapGestureRecognizer&) { log.push_back("single"); });
    auto twice = kit::make<kit::TapGestureRecognizer>(
        [&](kit::TapGestureRecognizer&) { log.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    v->addGestureRecognizer(single);
    v->addGestureRecognizer(twice);

    tap({50, 50}, 1);
    EXPECT_TRUE(log.empty());
    advance(0.4);  // the double tap gives up
    EXPECT_EQ(log, Strings{"single"});

    log.clear();
    // Two taps, 0.1 s and 2 points apart, complete the double tap. Because it succeeded, the
    // single tap never fires, even after a further second.
    tap({50, 50}, 2);
    advance(0.1);
    tap({52, 50}, 3);
    advance(1);
    EXPECT_EQ(log, Strings{"double"});
}

// The long press and the tap sit on the table, and the pan sits on the window. Once one recogniser
// has its gesture, the others are kept from beginning.
TEST_F(ViewTouchTest, ARecogniserThatHasItsGestureExcludesTheOthers) {
    ViewPtr table = View::make({0, 0, 200, 200});
    window->addSubview(table);
    Strings log;
    auto press =
        kit::make<kit::LongPressGestureRecognizer>([&](kit::LongPressGestureRecognizer& r) {
            if (r.state() == GestureRecognizerState::Began) log.push_back("press");
        });
    auto tapper = kit::make<kit::TapGestureRecognizer>(
        [&](kit::TapGestureRecognizer&) { log.push_back("tap"); });
    auto pan = kit::make<kit::PanGestureRecognizer>([&](kit::PanGestureRecognizer& r) {
        if (r.state() == GestureRecognizerState::Began) log.push_back("pan");
    });
    table->addGestureRecognizer(press);
    table->addGestureRecognizer(tapper);
    window->addGestureRecognizer(pan);

    // Held: the long press begins and the tap fails on lifting.
    touch(1, TouchPhase::Began, {50, 50});
    advance(0.6);
    touch(1, TouchPhase::Moved, {90, 50});  // the pan may not begin either
    touch(1, TouchPhase::Ended, {90, 50});
    EXPECT_EQ(log, Strings{"press"});
    EXPECT_EQ(tapper->state(), GestureRecognizerState::Possible);  // reset afterwards

    // A drag: the pan begins and the long press fails.
    log.clear();
    // An immediate 30-point drag starts the pan. That movement makes the press fail before its
    // duration is reached, so only "pan" is logged.
    touch(2, TouchPhase::Began, {50, 50});
    touch(2, TouchPhase::Moved, {50, 80});
    advance(1);
    touch(2, TouchPhase::Ended, {50, 80});
    EXPECT_EQ(log, Strings{"pan"});

    // A delegate may let two recognise at once.
    struct Together : kit::GestureRecognizerDelegate {
        bool shouldRecognizeSimultaneously(kit::GestureRecognizer&,
                                           kit::GestureRecognizer&) override {
            return true;
        }
    };
    auto together = std::make_shared<Together>();
    pan->setDelegate(together);
    log.clear();
    touch(3, TouchPhase::Began, {50, 50});
    advance(0.6);
    touch(3, TouchPhase::Moved, {50, 80});
    touch(3, TouchPhase::Ended, {50, 80});
    EXPECT_EQ(log, (Strings{"press", "pan"}));
}

TEST_F(ViewTouchTest, ViewsMayRefuseRecognisersOfTheirAncestors) {
    struct Control : RecordingView {
        using RecordingView::RecordingView;
        // Accepts only recognisers attached to this view, so recognisers on ancestors such as the
        // window cannot begin over it.
        bool gestureRecognizerShouldBegin(kit::GestureRecognizer& r) override {
            return r.view().get() == this;
        }
    };
    auto button = kit::make<Control>(Rect{0, 0, 50, 50});
    window->addSubview(button);
    int taps = 0;
    window->addGestureRecognizer(
        kit::make<kit::TapGestureRecognizer>([&](kit::TapGestureRecognizer&) { ++taps; }));
    // The window's tap is refused over the button, so the button receives its normal end. A tap on
    // empty window space at (100,100) is recognised.
    tap({10, 10}, 1);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(button->events.back(), "ended 1 (10,10)");
    tap({100, 100}, 2);
    EXPECT_EQ(taps, 1);
}

// Each tap's tapCount is read at its end. A quick tap 2 points away from the previous one counts
// 2. A tap in a new place starts again at 1, and so does one after a 1 s pause.
TEST_F(ViewTouchTest, TapCountGrowsForQuickTapsInOnePlace) {
    struct Counter : View {
        using View::View;
        std::vector<int> counts;
        // Does not call the base handler, so the touch stops here and is not forwarded up the
        // responder chain.
        void touchesEnded(const std::vector<kit::Touch>& t) override {
            counts.push_back(t[0].tapCount);
        }
    };
    auto v = kit::make<Counter>(Rect{0, 0, 300, 300});
    window->addSubview(v);
    tap({10, 10}, 1);
    advance(0.1);
    tap({12, 10}, 2);
    advance(0.1);
    tap({100, 100}, 3);  // elsewhere
    advance(1);
    tap({100, 100}, 4);  // too late
    EXPECT_EQ(v->counts, (std::vector<int>{1, 2, 1, 1}));
}

}  // namespace
