// Progress views (fixed-height bar, animated and immediate set on the clock) and alert views
// (several up at once, button taps reaching the delegate with the alert's tag).
#include <gtest/gtest.h>

#include "kit/ui/alert_view.h"
#include "kit/ui/button.h"
#include "kit/ui/progress_view.h"
#include "view_fixture.h"

namespace {

using kit::AlertView;
using kit::Application;
using kit::ProgressView;
using kit::Rect;
using kit::TouchPhase;

// Tests progress views and alert views on the virtual clock that the fixture's advance() moves.
// The progress tests read the fill width from the progress layer's presentation layer. An animated
// set therefore shows only as the clock moves, while a set without animation shows at once and
// leaves no animation on the layer. The alert tests share one Clicks delegate, which logs each tap
// with the alert's tag and each dismissal's button index. TearDown dismisses every alert still up,
// so none is left over for the next test.
class ProgressViewTest : public viewtest::ViewFixture {};

TEST_F(ProgressViewTest, AnimatedSetMovesTheBarOnTheClock) {
    auto bar = ProgressView::make(Rect(0, 0, 200, 20));
    // The presentation layer gives the width as drawn mid-animation, not the model value already
    // set.
    auto fillWidth = [&] { return bar->progressLayer()->presentationLayer()->bounds().width(); };
    bar->setProgress(0.5f, true);
    EXPECT_FLOAT_EQ(bar->progress(), 0.5f);
    EXPECT_DOUBLE_EQ(fillWidth(), 0);
    // Halfway through, the width lies strictly between 0 and the target, which is 0.5 × 200 = 100.
    advance(ProgressView::kAnimationDuration / 2);
    EXPECT_GT(fillWidth(), 0);
    EXPECT_LT(fillWidth(), 100);
    // A further full duration carries the clock past the animation's end, so the width sits at its
    // target.
    advance(ProgressView::kAnimationDuration);
    EXPECT_DOUBLE_EQ(fillWidth(), 100);

    // Without animation the bar is there at once, also over a running animation.
    bar->setProgress(1.0f, true);
    // An animation toward 1.0 is under way here; the plain set to 0.25 must land at 200 × 0.25 =
    // 50 regardless.
    advance(0.05);
    bar->setProgress(0.25f);
    EXPECT_DOUBLE_EQ(fillWidth(), 50);
    EXPECT_FALSE(bar->progressLayer()->hasAnimations());
}

TEST_F(ProgressViewTest, BarHasAFixedHeightAndClampsProgress) {
    auto bar = ProgressView::make(Rect(0, 0, 200, 20));
    bar->setProgressTintColor(kit::colorWithHexString("#FFBB00"));
    bar->setTrackTintColor(kit::colorWithHexString("#424242"));
    // Values outside 0…1 are clamped: 7 reads back as 1 and -1 as 0.
    bar->setProgress(7.0f);
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
    bar->setProgress(-1.0f);
    EXPECT_FLOAT_EQ(bar->progress(), 0.0f);
    bar->setProgress(0.5f);
    EXPECT_EQ(bar->trackLayer()->frame(), Rect(0, 0, 200, ProgressView::kBarHeight));
    EXPECT_EQ(bar->progressLayer()->frame(), Rect(0, 0, 100, ProgressView::kBarHeight));
    EXPECT_EQ(bar->sizeThatFits({}), kit::Size(200, ProgressView::kBarHeight));
    // Drawn: progress colour on the left, track on the right, nothing below the bar.
    kit::ImagePtr picture = bar->renderImage(1);
    EXPECT_EQ(picture->colorAtPixel(10, 1), kit::colorWithHexString("#FFBB00"));
    EXPECT_EQ(picture->colorAtPixel(150, 1), kit::colorWithHexString("#424242"));
    EXPECT_TRUE(picture->colorAtPixel(10, 10).isClear());
    // Wider: the bar follows at the next layout.
    bar->setFrame(Rect(0, 0, 300, 20));
    bar->layoutIfNeeded();
    // The fill keeps its fraction of the new width: 0.5 × 300 = 150.
    EXPECT_EQ(bar->progressLayer()->frame(), Rect(0, 0, 150, ProgressView::kBarHeight));
}

class Clicks : public kit::AlertViewDelegate {
  public:
    // One entry per tap, in tap order, pairing the alert's tag with the button index.
    std::vector<std::pair<int, long>> clicked;  // tag, index
    // One button index per dismissal, whether it came from a tap or a direct call.
    std::vector<long> dismissed;
    void alertViewClickedButtonAtIndex(AlertView& alert, long index) override {
        clicked.emplace_back(alert.tag(), index);
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long index) override {
        dismissed.push_back(index);
    }
};

class AlertViewTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Alerts attach to this window, and the next test checks that the alert's superview is
        // this window.
        window = showWindow();
        clicks = std::make_shared<Clicks>();
    }
    void TearDown() override {
        AlertView::dismissAll();
        ViewFixture::TearDown();
    }
    kit::AlertViewPtr confirm(int tag) {
        // The cancel title is passed apart from the others, so it takes index 0 and the single
        // other title takes index 1.
        auto alert = AlertView::make("标题", "", clicks, std::string("取消"), {"确定"});
        alert->setTag(tag);
        alert->show();
        return alert;
    }
    void tapButton(const kit::AlertViewPtr& alert, long index) {
        auto button = alert->buttonAtIndex(index);
        ASSERT_TRUE(button);
        kit::Point p = button->convertPointTo(button->bounds().center(), nullptr);
        Application::shared().handleTouch(1, TouchPhase::Began, p);
        Application::shared().handleTouch(1, TouchPhase::Ended, p);
        // One second on the clock lets the tap's dismissal finish before the caller checks the
        // results.
        advance(1);
    }

    kit::WindowPtr window;
    std::shared_ptr<Clicks> clicks;
};

TEST_F(AlertViewTest, SeveralAlertsAnswerThroughTheirTags) {
    auto first = confirm(100);
    auto second = confirm(200);
    // visibleAlerts lists alerts in the order they were shown.
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<kit::AlertViewPtr>{first, second}));
    EXPECT_EQ(first->cancelButtonIndex(), 0);
    EXPECT_EQ(first->firstOtherButtonIndex(), 1);
    EXPECT_EQ(first->buttonTitleAtIndex(1), "确定");
    // Side by side, the cancel button on the left.
    EXPECT_LT(first->buttonAtIndex(0)->frame().x(), first->buttonAtIndex(1)->frame().x());

    // The second alert was shown last, so it is tapped first.
    tapButton(second, 1);  // the top one, "确定"
    tapButton(first, 0);   // then "取消"
    // Each tap reports its own alert's tag, 200 and then 100.
    EXPECT_EQ(clicks->clicked, (std::vector<std::pair<int, long>>{{200, 1}, {100, 0}}));
    EXPECT_EQ(clicks->dismissed, (std::vector<long>{1, 0}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_FALSE(first->isVisible());
}

TEST_F(AlertViewTest, AlertCoversTheScreenAndDismissingTellsNoClick) {
    auto below = kit::make<viewtest::RecordingView>(Rect(0, 0, 320, 568));
    window->addSubview(below);
    auto alert = confirm(1);
    EXPECT_EQ(alert->superview(), window);
    EXPECT_EQ(alert->frame(), window->bounds());
    // A touch outside the box reaches nothing beneath.
    Application::shared().handleTouch(1, TouchPhase::Began, {5, 5});
    Application::shared().handleTouch(1, TouchPhase::Ended, {5, 5});
    EXPECT_TRUE(below->events.empty());

    // A direct dismissal reports only the dismissal index and records no click.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(clicks->clicked.empty());
    EXPECT_EQ(clicks->dismissed, (std::vector<long>{0}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(alert->superview(), nullptr);
}

}  // namespace
