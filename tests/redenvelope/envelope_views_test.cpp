// The envelope view and the score header: their pictures, their queued changes and their geometry.
#include <gtest/gtest.h>

#include <numbers>

#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/screen.h"
#include "redenvelope/JGPCountView.h"
#include "redenvelope/JGPRedEnvelopeView.h"
#include "support/virtual_time.h"

namespace {

// Runs each envelope and header test on virtual time with a 320 by 568 phone screen at scale 2, so
// that queued changes apply only when a test settles the clock and every frame below can be
// matched exactly.
class EnvelopeViewsTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        pgtest::VirtualTimeTest::SetUp();
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
    }
};

// Delegate that keeps each sender it is given, so a test can check both how many taps arrived and
// which button sent them.
struct Taps : JGPRedEnvelopeViewDelegate {
    std::vector<kit::Button*> buttons;
    void clickRedEnvelope(kit::Button* sender) override { buttons.push_back(sender); }
};

// The button's frame is in the envelope's own coordinates: an envelope placed at (45, 300) still
// has its button at (0, 0) with the envelope's full 70 by 80 size.
TEST_F(EnvelopeViewsTest, EnvelopeButtonFillsTheViewWhereverItStands) {
    auto envelope = JGPRedEnvelopeView::make({45, 300, 70, 80});
    ASSERT_EQ(envelope->subviews().size(), 1u);
    EXPECT_EQ(envelope->subviews().front(), envelope->button());
    EXPECT_EQ(envelope->button()->frame(), (kit::Rect{0, 0, 70, 80}));
}

TEST_F(EnvelopeViewsTest, GameTypeShowsItsPictureOnceTheMainQueueRuns) {
    // Pairs of game type and expected picture; type 7, above the last listed type, is expected to
    // show the same picture as type 3.
    const std::pair<int, const char*> cases[] = {
        {0, "yellow_bag"}, {1, "red_bg"}, {2, "bomb_yellow"}, {3, "bomb_red"}, {7, "bomb_red"}};
    for (const auto& [type, image] : cases) {
        SCOPED_TRACE(type);
        auto envelope = JGPRedEnvelopeView::make({0, 0, 70, 80});
        envelope->setGameType(type);
        EXPECT_EQ(envelope->gameType(), type);
        // The picture is not set during setGameType itself; it appears only after the main queue
        // runs.
        EXPECT_FALSE(envelope->button()->imageForState(kit::ControlState::Normal));
        clock().settle();
        EXPECT_EQ(envelope->button()->imageForState(kit::ControlState::Normal),
                  kit::Image::named(image));
    }
}

// Moves made before the queue runs add up into one posted change: 5 plus 9 takes y from 568 to 554
// in one step, and a later move of 13 takes it to 541.
TEST_F(EnvelopeViewsTest, MovesJoinOneQueuedChange) {
    auto envelope = JGPRedEnvelopeView::make({5, 568, 70, 80});
    envelope->move(5);
    envelope->move(9);
    EXPECT_EQ(envelope->frame().origin, (kit::Point{5, 568}));
    EXPECT_EQ(kit::RunLoop::main().postedWorkCount(), 1u);
    clock().settle();
    EXPECT_EQ(envelope->frame().origin, (kit::Point{5, 554}));
    envelope->move(13);
    clock().settle();
    EXPECT_EQ(envelope->frame().origin, (kit::Point{5, 541}));
}

TEST_F(EnvelopeViewsTest, TapReachesTheDelegateWithTheButtonWhenThereIsOne) {
    auto envelope = JGPRedEnvelopeView::make({0, 0, 70, 80});
    // No delegate is set yet, so this tap must reach no one; only the tap after setDelegate is
    // counted.
    envelope->button()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);  // none
    auto taps = std::make_shared<Taps>();
    envelope->setDelegate(taps);
    envelope->button()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    ASSERT_EQ(taps->buttons.size(), 1u);
    EXPECT_EQ(taps->buttons.front(), envelope->button().get());
}

TEST_F(EnvelopeViewsTest, NewHeaderShowsNoScoreAndUnlitIconsTurnedOnTheDoubleSide) {
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        auto header = JGPCountView::make({0, 0, 320, 50}, side);
        EXPECT_EQ(header->gameScore()->text(), "0/100");
        EXPECT_EQ(header->progressView()->progress(), 0);
        EXPECT_EQ(header->progressView()->frame(), (kit::Rect{0, 0, 320, 20}));
        const auto& icons = side == 0 ? header->singleBoomArray() : header->doubleBoomArray();
        const auto& other = side == 0 ? header->doubleBoomArray() : header->singleBoomArray();
        ASSERT_EQ(icons.size(), 3u);
        EXPECT_TRUE(other.empty());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(icons[i]->tag(), i);
            // Icons sit 20 apart from x 50 at y 23, so their origins are 50, 70 and 90; the second
            // side's icons are also turned by pi.
            EXPECT_EQ(icons[i]->frame().origin, (kit::Point{50 + 20.0 * i, 23}));
            EXPECT_EQ(icons[i]->image(), kit::Image::named(JGPCountView::unlitImageName(side)));
            EXPECT_DOUBLE_EQ(icons[i]->layerTransform().rotation, side == 0 ? 0 : std::numbers::pi);
        }
    }
    // The names are checked as literal strings so the next test can compare icon pictures against
    // "bomb_black_1" and "bomb_black_2" directly.
    EXPECT_STREQ(JGPCountView::unlitImageName(0), "bomb_white_2");
    EXPECT_STREQ(JGPCountView::unlitImageName(1), "bomb_black_2");
    EXPECT_STREQ(JGPCountView::litImageName(0), "bomb_white_1");
    EXPECT_STREQ(JGPCountView::litImageName(1), "bomb_black_1");
}

TEST_F(EnvelopeViewsTest, BombsLightTheIconsFromTheLeftAndRestartPutsThemOut) {
    auto header = JGPCountView::make({0, 0, 320, 50}, 1);
    const auto& icons = header->doubleBoomArray();
    ASSERT_EQ(icons.size(), 3u);
    // Neither call lights an icon or sets boomImageView: side 0 has no icons on this header, and 4
    // is past the three icons.
    header->boom(0, 1);  // the other side's icons: this header has none
    header->boom(1, 4);  // beyond the three
    EXPECT_FALSE(header->boomImageView());
    // boom(1, n) lights icons 0 to n-1 and points boomImageView at icon n-1; with n = 2, icons 0
    // and 1 are lit and icon 2 is still unlit.
    for (long n = 1; n <= 3; ++n) {
        header->boom(1, n);
        EXPECT_EQ(header->boomImageView(), icons[n - 1]);
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(icons[i]->image(),
                      kit::Image::named(i < n ? "bomb_black_1" : "bomb_black_2"));
        }
    }
    // The score text and the progress value are both queued, so they are only checked after
    // settling.
    header->score("37");
    header->setProgress(0.37f);
    clock().settle();
    EXPECT_EQ(header->gameScore()->text(), "37/100");
    EXPECT_FLOAT_EQ(header->progressView()->progress(), 0.37f);

    // restart clears the progress bar at once, but puts the icons out only when the queue runs,
    // and it leaves the score text as it was.
    header->restart();
    EXPECT_EQ(header->progressView()->progress(), 0);  // at once
    clock().settle();
    for (const auto& icon : icons) EXPECT_EQ(icon->image(), kit::Image::named("bomb_black_2"));
    EXPECT_EQ(header->gameScore()->text(), "37/100");  // the game resets the score itself
}

TEST_F(EnvelopeViewsTest, ChangeFrameSizesTheLabelAndMovesTheBarForTwoPlayers) {
    auto one = JGPCountView::make({0, 0, 320, 50}, 0);
    one->changeFrame(0);
    EXPECT_EQ(one->gameScore()->frame(), (kit::Rect{0, 20, 80, 26}));
    EXPECT_EQ(one->progressView()->frame(), (kit::Rect{0, 0, 320, 20}));
    auto two = JGPCountView::make({0, 0, 320, 50}, 0);
    two->changeFrame(1);
    // With changeFrame(1), the bar moves down from y 0 to y 6 and keeps its 320 by 20 size.
    EXPECT_EQ(two->progressView()->frame(), (kit::Rect{0, 6, 320, 20}));
}

}  // namespace
