#include "kit/graphics/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kit/graphics/context.h"
#include "pixels.h"

using kit::Color;
using kit::ImageContext;
using kit::Path;
using kit::Point;
using kit::Rect;
using pgtest::colorNear;

namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(Point a, Point b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(PathTest, BoundingBoxOfTouchPoints) {
    Path stroke;
    stroke.moveTo({10, 10});
    stroke.lineTo({90, 80});
    stroke.moveTo({50, 5});  // a second stroke widens the box
    stroke.lineTo({50, 6});
    EXPECT_EQ(stroke.boundingBox(), Rect(10, 5, 80, 75));

    // A tap: a box of no size, which contains no point.
    Path tap;
    tap.moveTo({40, 40});
    EXPECT_EQ(tap.boundingBox(), Rect(40, 40, 0, 0));
    EXPECT_FALSE(tap.boundingBox().contains(Point(40, 40)));
    // A vertical stroke: no width.
    Path vertical;
    vertical.moveTo({50, 0});
    vertical.lineTo({50, 100});
    EXPECT_TRUE(vertical.boundingBox().isEmpty());
    EXPECT_EQ(Path().boundingBox(), Rect());
}

TEST(PathTest, RingArcRunsClockwiseFromTwelveOClock) {
    // The cup's ring: from -pi/2 to 3pi/2, clockwise on screen.
    Point c(50, 50);
    double r = 40;
    Path ring = Path::arc(c, r, -kPi / 2, 3 * kPi / 2, true);
    expectNear(ring.elements().front().points[0], Point(50, 10));
    EXPECT_NEAR(ring.length(), 2 * kPi * r, 0.05);
    Rect box = ring.pathBoundingBox();
    EXPECT_NEAR(box.x(), 10, 1e-6);
    EXPECT_NEAR(box.width(), 80, 1e-6);

    struct Case {
        double end;
        Point expected;
    } cases[] = {
        {0.25, {90, 50}},  // three o'clock
        {0.5, {50, 90}},   // six o'clock
        {0.75, {10, 50}},  // nine o'clock
        {1.0, {50, 10}},
    };
    for (const auto& k : cases) expectNear(ring.trimmed(0, k.end).currentPoint(), k.expected, 0.3);
    EXPECT_TRUE(ring.trimmed(0, 0).isEmpty());
    EXPECT_NEAR(ring.trimmed(0, 0.4).length(), 0.4 * ring.length(), 0.1);
    EXPECT_NEAR(ring.trimmed(0.25, 0.5).length(), 0.25 * ring.length(), 0.1);
    expectNear(ring.trimmed(0.25, 0.5).elements().front().points[0], Point(90, 50), 0.3);
}

// Cut into short pieces, a path keeps its outline and length; two trims of it share their pieces
// up to where they part.
TEST(PathTest, SubdividedPathKeepsItsOutlineInShortPieces) {
    Path path = Path::arc({50, 50}, 40, -kPi / 2, kPi, true);  // three quarters of a ring
    path.lineTo({10, 90});
    path.lineTo({10, 95});
    path.moveTo({0, 0});  // a closed square apart
    path.addRect({0, 0, 20, 20});
    const Path pieces = path.subdivided(8, 64);
    EXPECT_NEAR(pieces.length(), path.length(), 0.05);
    for (double end : {0.1, 0.37, 0.5, 0.81})
        expectNear(pieces.trimmed(0, end).currentPoint(), path.trimmed(0, end).currentPoint(), 0.05);
    int closings = 0;
    Point current;
    for (const Path::Element& e : pieces.elements()) {
        if (e.type == Path::ElementType::Close) ++closings;
        if (e.type == Path::ElementType::LineTo) {
            EXPECT_LE(std::hypot(e.points[0].x - current.x, e.points[0].y - current.y), 8.001);
            current = e.points[0];
        } else if (e.type == Path::ElementType::CurveTo) {
            EXPECT_LE(std::hypot(e.points[2].x - current.x, e.points[2].y - current.y), 8.001);
            current = e.points[2];
        } else if (e.type == Path::ElementType::MoveTo) {
            current = e.points[0];
        }
    }
    EXPECT_EQ(closings, 1);  // the square's closing line stays one
    // A shorter trim is the longer one's first pieces, point for point, up to its last piece.
    const auto shorter = pieces.trimmed(0, 0.4).elements();
    const auto longer = pieces.trimmed(0, 0.42).elements();
    ASSERT_LT(shorter.size(), longer.size());
    for (size_t i = 0; i + 1 < shorter.size(); ++i) {
        for (int k = 0; k < 3; ++k) expectNear(shorter[i].points[k], longer[i].points[k], 1e-9);
    }
    // At most maxPieces a segment: a long line in fewer, longer pieces.
    Path line;
    line.moveTo({0, 0});
    line.lineTo({1000, 0});
    EXPECT_EQ(line.subdivided(8, 10).elements().size(), 11u);
}

TEST(PathTest, AnticlockwiseArcTakesTheLongWayRound) {
    // From 0 to pi/2 anticlockwise passes twelve o'clock, three quarters of a turn.
    Path arc = Path::arc({0, 0}, 10, 0, kPi / 2, false);
    EXPECT_NEAR(arc.length(), 1.5 * kPi * 10, 0.05);
    expectNear(arc.trimmed(0, 1.0 / 3).currentPoint(), Point(0, -10), 0.2);
    expectNear(arc.currentPoint(), Point(0, 10), 1e-9);
    // Clockwise the same angles make a quarter.
    EXPECT_NEAR(Path::arc({0, 0}, 10, 0, kPi / 2, true).pathBoundingBox().width(), 10, 1e-6);
}

TEST(PathTest, ArcJoinsTheCurrentPointWithALine) {
    Path p;
    p.moveTo({0, 0});
    p.addArc({20, 0}, 5, kPi, 2 * kPi, true);
    ASSERT_GE(p.elements().size(), 3u);
    EXPECT_EQ(p.elements()[1].type, Path::ElementType::LineTo);
    expectNear(p.elements()[1].points[0], Point(15, 0));
    expectNear(p.currentPoint(), Point(25, 0));
}

TEST(PathTest, TransformCopyAndContains) {
    Path square = Path::rect(Rect(0, 0, 10, 10));
    Path moved = square.transformed(kit::AffineTransform::translation(5, 7));
    EXPECT_EQ(square.boundingBox(), Rect(0, 0, 10, 10));  // the copy is independent
    EXPECT_EQ(moved.boundingBox(), Rect(5, 7, 10, 10));
    EXPECT_TRUE(moved.containsPoint({10, 10}));
    EXPECT_FALSE(moved.containsPoint({4, 10}));

    Path rounded = Path::roundedRect(Rect(0, 0, 40, 40), 10);
    EXPECT_FALSE(rounded.containsPoint({1, 1}));
    EXPECT_TRUE(rounded.containsPoint({20, 1}));
    EXPECT_TRUE(rounded.containsPoint({5, 5}));
    EXPECT_TRUE(Path::ellipse(Rect(0, 0, 20, 10)).containsPoint({10, 5}));
    EXPECT_FALSE(Path::ellipse(Rect(0, 0, 20, 10)).containsPoint({1, 1}));

    // Even-odd: a hole.
    Path ring = Path::rect(Rect(0, 0, 30, 30));
    ring.addRect(Rect(10, 10, 10, 10));
    EXPECT_TRUE(ring.containsPoint({15, 15}));
    EXPECT_FALSE(ring.containsPoint({15, 15}, true));
}

TEST(PathTest, TrimmedWholeClosedRectStaysClosed) {
    Path square = Path::rect(Rect(0, 0, 10, 10));
    EXPECT_EQ(square.trimmed(0, 1).elements().back().type, Path::ElementType::Close);
    Path half = square.trimmed(0, 0.5);
    EXPECT_NEAR(half.length(), 20, 1e-9);
    expectNear(half.currentPoint(), Point(10, 10));
}

TEST(PathTest, RoundedRectClipsItsCorners) {
    ImageContext ctx({40, 40}, false, 2);
    ctx.clip(Path::roundedRect(Rect(0, 0, 40, 40), 10));
    ctx.fillRect(Rect(0, 0, 40, 40), Color::red());
    auto image = ctx.image();
    for (Point corner :
         {Point(0.5, 0.5), Point(39.5, 0.5), Point(0.5, 39.5), Point(39.5, 39.5), Point(2, 2)})
        EXPECT_TRUE(colorNear(image->colorAtPoint(corner), Color::clear()))
            << corner.x << "," << corner.y;
    for (Point inside : {Point(20, 20), Point(20, 0.2), Point(0.2, 20), Point(5, 5)})
        EXPECT_TRUE(colorNear(image->colorAtPoint(inside), Color::red()))
            << inside.x << "," << inside.y;
}

TEST(PathTest, StrokedRingCoversTheCircleOnly) {
    ImageContext ctx({100, 100}, false, 1);
    kit::StrokeStyle style;
    style.lineWidth = 10;
    ctx.strokePath(Path::arc({50, 50}, 40, -kPi / 2, 3 * kPi / 2, true).trimmed(0, 0.25),
                   Color::white(), style);
    auto image = ctx.image();
    EXPECT_TRUE(colorNear(image->colorAtPixel(77, 22), Color::white()));  // the first quarter
    EXPECT_TRUE(colorNear(image->colorAtPixel(22, 77), Color::clear()));  // the third
    EXPECT_TRUE(colorNear(image->colorAtPixel(50, 50), Color::clear()));  // the centre
}

}  // namespace
