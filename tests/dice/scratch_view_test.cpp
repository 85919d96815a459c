// The scratch card: strokes wipe the surface at device pixels, and the card opens when the strokes
// since the last reset span it past its sixth lines in all four directions.
#include <gtest/gtest.h>

#include "dice/RWHDScratchView.h"
#include "dice_fixture.h"
#include "kit/graphics/context.h"

namespace {

using kit::Color;
using kit::Point;
using kit::TouchPhase;
using Strokes = std::vector<std::vector<Point>>;

kit::ImagePtr filled(const Color& color) {
    kit::ImageContext ctx({10, 10}, true, 1);
    ctx.fillRect({0, 0, 10, 10}, color);
    return ctx.image();
}

class RecordingCardDelegate : public RWHDScratchViewDelegate {
  public:
    std::vector<std::string> events;
    void scratchViewScratchBegin(RWHDScratchView&) override { events.push_back("begin"); }
    void scratchViewScratchEnd(RWHDScratchView&) override { events.push_back("end"); }
};

// A 240-point card at the window's origin: its test points are (120, 40), (40, 120), (120, 200)
// and (200, 120).
class ScratchViewTest : public dicetest::DiceFixture {
  protected:
    void SetUp() override {
        DiceFixture::SetUp();
        card = RWHDScratchView::make({0, 0, 240, 240});
        card->setSurfaceImage(filled(Color::red()));
        card->setImage(filled(Color::green()));
        card->setDelegate(delegate);
        card->setCompletion([this](const std::any&) { delegate->events.push_back("opened"); });
        showInWindow(card);
    }

    void scratch(const Strokes& strokes) {
        for (const auto& points : strokes) stroke(points);
    }

    std::shared_ptr<RWHDScratchView> card;
    std::shared_ptr<RecordingCardDelegate> delegate = std::make_shared<RecordingCardDelegate>();
};

TEST_F(ScratchViewTest, OpensOnlyWhenTheStrokesSpanPastAllFourSixthLines) {
    struct Case {
        const char* what;
        Strokes strokes;
        bool opens;
    };
    const Case cases[] = {
        {"a vertical line through the whole card", {{{120, 0}, {120, 239}}}, false},
        {"a horizontal line through the whole card", {{{0, 120}, {239, 120}}}, false},
        {"a diagonal, most of the surface left", {{{20, 20}, {220, 220}}}, true},
        {"a tap", {{{120, 120}}}, false},
        {"a diagonal short of the left and top lines", {{{41, 41}, {220, 220}}}, false},
        {"a box whose left and top edges touch the test points", {{{40, 40}, {201, 201}}}, true},
        {"a box whose right and bottom edges touch them", {{{20, 20}, {200, 200}}}, false},
        {"past the top, left and bottom lines but left of the right one",
         {{{20, 20}, {199, 220}}},
         false},
        {"two strokes whose joint box spans the card",
         {{{20, 20}, {100, 100}}, {{130, 130}, {220, 220}}},
         true},
        {"a zigzag of short moves", {{{30, 30}, {60, 200}, {90, 30}, {210, 210}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card->reset();
        delegate->events.clear();
        scratch(c.strokes);
        EXPECT_EQ(card->isOpen(), c.opens);
        std::vector<std::string> want;
        for (size_t i = 0; i < c.strokes.size(); ++i) {
            want.push_back("begin");
            want.push_back("end");
        }
        if (c.opens) want.push_back("opened");  // once, after the stroke that opened it
        EXPECT_EQ(delegate->events, want);
    }
}

TEST_F(ScratchViewTest, FirstOfTwoStrokesLeavesTheCardClosedAndACancelIsALift) {
    stroke({{20, 20}, {100, 100}});
    EXPECT_FALSE(card->isOpen());
    touch(TouchPhase::Began, {130, 130});
    touch(TouchPhase::Moved, {220, 220});
    kit::Application::shared().cancelAllTouches();
    EXPECT_TRUE(card->isOpen());
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"begin", "end", "begin", "end", "opened"}));
    EXPECT_FALSE(card->imageLayer()->mask());  // the hidden picture shows whole
    EXPECT_TRUE(card->surfaceImage());         // still set, beneath
}

TEST_F(ScratchViewTest, OpenCardIgnoresTouchesUntilReset) {
    card->setCompletion({});  // a card without completion still opens
    stroke({{20, 20}, {220, 220}});
    ASSERT_TRUE(card->isOpen());
    delegate->events.clear();
    const size_t points = card->path().elements().size();
    stroke({{10, 200}, {200, 10}});
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(card->path().elements().size(), points);

    card->reset();
    EXPECT_FALSE(card->isOpen());
    EXPECT_TRUE(card->path().isEmpty());
    EXPECT_TRUE(card->shapeLayer()->isEmpty());
    EXPECT_EQ(card->imageLayer()->mask(), card->shapeLayer());
    stroke({{20, 20}, {220, 220}});
    EXPECT_TRUE(card->isOpen());
}

TEST_F(ScratchViewTest, ResetDuringAStrokeEndsThatStroke) {
    touch(TouchPhase::Began, {20, 20});
    touch(TouchPhase::Moved, {60, 60});
    card->reset();
    touch(TouchPhase::Moved, {120, 120});
    touch(TouchPhase::Moved, {220, 220});
    touch(TouchPhase::Ended, {220, 220});
    EXPECT_FALSE(card->isOpen());
    EXPECT_TRUE(card->path().isEmpty());
    EXPECT_TRUE(card->shapeLayer()->isEmpty());  // later moves wipe nothing
    EXPECT_EQ(delegate->events, std::vector<std::string>{"begin"});

    stroke({{20, 20}, {220, 220}});  // a new stroke works as ever
    EXPECT_TRUE(card->isOpen());
}

TEST_F(ScratchViewTest, SecondFingerDuringAStrokeIsIgnored) {
    touch(TouchPhase::Began, {20, 20}, 1);
    touch(TouchPhase::Began, {220, 20}, 2);
    touch(TouchPhase::Moved, {220, 220}, 2);
    touch(TouchPhase::Ended, {220, 220}, 2);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"begin"});
    touch(TouchPhase::Moved, {220, 220}, 1);
    touch(TouchPhase::Ended, {220, 220}, 1);
    EXPECT_TRUE(card->isOpen());
}

// At three pixels per point: a fast move (one long segment) wipes its whole length in the stroke's
// width (35 points on a 375-point screen) with round ends; the unwiped corner keeps the surface.
TEST_F(ScratchViewTest, StrokeWipesABandAtDevicePixels) {
    useScreen({375, 667}, 3);
    card = RWHDScratchView::make({0, 0, 240, 240});
    card->setSurfaceImage(filled(Color::red()));
    card->setImage(filled(Color::green()));
    showInWindow(card);
    EXPECT_NEAR(card->shapeLayer()->lineWidth(), 35.15625, 1e-9);

    stroke({{30, 120}, {210, 120}});
    kit::ImagePtr picture = card->renderImage(3);
    ASSERT_EQ(picture->pixelWidth(), 720);
    struct Spot {
        Point at;
        bool wiped;
    };
    const Spot spots[] = {
        {{120, 120}, true},  {{120, 136}, true}, {{15, 120}, true},    // along it, the round cap
        {{120, 140}, false}, {{5, 5}, false},    {{229, 120}, false},  // beside it, a corner
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(testing::Message() << "(" << s.at.x << ", " << s.at.y << ")");
        const Color c = picture->colorAtPoint(s.at);
        EXPECT_NEAR(c.a, 1, 0.01);
        EXPECT_NEAR(c.g, s.wiped ? 1 : 0, 0.01);
        EXPECT_NEAR(c.r, s.wiped ? 0 : 1, 0.01);
    }
    // The band's edge is sharp at device pixels: the pixel rows 1 point inside and outside it are
    // wiped wholly and not at all.
    EXPECT_DOUBLE_EQ(card->shapeLayer()->coverageAtPoint({120, 137}), 1);
    EXPECT_DOUBLE_EQ(card->shapeLayer()->coverageAtPoint({120, 139}), 0);
}

}  // namespace
