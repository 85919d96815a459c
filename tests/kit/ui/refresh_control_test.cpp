// Pull-to-refresh controls: the header turns to Pulling once pulled beyond its height, starts on
// release and stays in view until it ends; the automatic footer starts once per drag when the
// list reaches its end, and not at all once out of data; their titles and insets.
#include "kit/ui/refresh_control.h"

#include <gtest/gtest.h>

#include "kit/ui/scroll_view.h"
#include "view_fixture.h"

namespace {

using kit::Application;
using kit::Point;
using kit::RefreshState;
using kit::TouchPhase;

class RefreshControlTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
        scroll = kit::ScrollView::make({0, 0, 320, 400});
        scroll->setContentSize({320, 1000});
        scroll->setAlwaysBounceVertical(true);
        window->addSubview(scroll);
        header = kit::RefreshHeader::make([this] { ++headerRuns; });
        footer = kit::RefreshFooter::make([this] { ++footerRuns; });
        scroll->setRefreshHeader(header);
        scroll->setRefreshFooter(footer);
    }
    // A drag by `dy` points in 10-point steps; `rest` holds the finger before it lifts.
    void drag(double dy, bool lift = true, double rest = 0.2) {
        const Point from{160, dy > 0 ? 20.0 : 380.0};
        Application::shared().handleTouch(1, TouchPhase::Began, from);
        const int steps = int(std::ceil(std::abs(dy) / 10));
        for (int i = 1; i <= steps; ++i) {
            advance(0.01);
            Application::shared().handleTouch(1, TouchPhase::Moved,
                                              from + Point{0, dy * i / steps});
        }
        advance(rest);
        if (lift) Application::shared().handleTouch(1, TouchPhase::Ended, from + Point{0, dy});
    }

    kit::WindowPtr window;
    std::shared_ptr<kit::ScrollView> scroll;
    std::shared_ptr<kit::RefreshHeader> header;
    std::shared_ptr<kit::RefreshFooter> footer;
    int headerRuns = 0;
    int footerRuns = 0;
};

TEST_F(RefreshControlTest, HeaderPulledBeyondItsHeightStartsOnReleaseAndStaysInViewUntilItEnds) {
    header->setTitle("pull", RefreshState::Idle);
    header->setTitle("release", RefreshState::Pulling);
    EXPECT_EQ(header->frame(), kit::Rect(0, -54, 320, 54));
    EXPECT_EQ(header->stateLabel()->text(), "pull");
    EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "最后更新：无记录");

    drag(80, false);  // 40 points at half pace: not far enough
    EXPECT_EQ(header->state(), RefreshState::Idle);
    Application::shared().handleTouch(1, TouchPhase::Ended, {160, 100});
    EXPECT_EQ(headerRuns, 0);

    advance(1);
    drag(130, false);  // 65 points
    EXPECT_EQ(header->state(), RefreshState::Pulling);
    EXPECT_EQ(header->stateLabel()->text(), "release");
    Application::shared().handleTouch(1, TouchPhase::Ended, {160, 150});
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(headerRuns, 1);
    EXPECT_EQ(header->stateLabel()->text(), header->titleForState(RefreshState::Refreshing));
    EXPECT_EQ(scroll->contentInset().top, 54);
    advance(1);
    viewtest::expectPointNear(scroll->contentOffset(), {0, -54});

    // Pulling again while it refreshes starts nothing.
    drag(200);
    advance(1);
    EXPECT_EQ(headerRuns, 1);

    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(scroll->contentInset().top, 0);
    advance(1);
    viewtest::expectPointNear(scroll->contentOffset(), {0, 0});
    EXPECT_NE(header->lastUpdatedTimeLabel()->text(), "最后更新：无记录");
    EXPECT_TRUE(header->lastUpdatedTime().has_value());
}

TEST_F(RefreshControlTest, FooterStartsOncePerDragAtTheEndAndNotAtAllWithoutMoreData) {
    EXPECT_EQ(scroll->contentInset().bottom, 44);
    EXPECT_EQ(footer->frame(), kit::Rect(0, 1000, 320, 44));
    // A taller footer keeps the inset equal to its height.
    footer->setFrame({0, 1000, 320, 79});
    scroll->layoutIfNeeded();
    scroll->setNeedsLayout();
    scroll->layoutIfNeeded();
    EXPECT_EQ(scroll->contentInset().bottom, 79);

    scroll->setContentOffset({0, 600});
    EXPECT_EQ(footerRuns, 0);  // not moved by the player
    drag(-200);
    EXPECT_EQ(footer->state(), RefreshState::Refreshing);
    EXPECT_EQ(footerRuns, 1);
    footer->endRefreshing();
    drag(-50);  // a new drag at the end starts it again
    EXPECT_EQ(footerRuns, 2);
    footer->endRefreshing();

    // Ended during the same drag: not again until the next one.
    drag(-30, false);
    EXPECT_EQ(footerRuns, 3);
    footer->endRefreshing();
    drag(-30, true);
    EXPECT_EQ(footerRuns, 3);

    drag(-50);
    EXPECT_EQ(footerRuns, 4);
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->stateLabel()->text(), "没有更多内容了");
    drag(300);
    drag(-400);
    advance(3);
    EXPECT_EQ(footerRuns, 4);
    footer->resetNoMoreData();
    EXPECT_EQ(footer->state(), RefreshState::Idle);
}

TEST_F(RefreshControlTest, FooterUnderShortContentStartsWhenPulledUp) {
    scroll->setContentSize({320, 300});
    EXPECT_EQ(footer->frame().origin.y, 300);
    drag(40);  // pulled down: nothing
    advance(1);
    EXPECT_EQ(footerRuns, 0);
    drag(-40);
    EXPECT_EQ(footerRuns, 1);
    // Removed, it gives its inset back.
    scroll->setRefreshFooter(nullptr);
    EXPECT_EQ(scroll->contentInset().bottom, 0);
    EXPECT_FALSE(footer->superview());
}

}  // namespace
