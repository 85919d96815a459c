#include "kit/graphics/geometry.h"

#include <gtest/gtest.h>

#include <numbers>

using kit::AffineTransform;
using kit::Point;
using kit::Rect;

namespace {

void expectPointNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(RectTest, ContainsIncludesLeftTopAndExcludesRightBottom) {
    Rect r(10, 20, 30, 40);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},     {{39.999, 59.999}, true}, {{40, 30}, false}, {{20, 60}, false},
        {{9.999, 30}, false}, {{25, 19.999}, false},    {{25, 40}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    // A rectangle without width or height contains nothing, not even its origin.
    EXPECT_FALSE(Rect(5, 5, 0, 10).contains(Point(5, 6)));
    // Negative sizes cover the same area as their standardised form.
    EXPECT_TRUE(Rect(40, 60, -30, -40).contains(Point(10, 20)));
    EXPECT_EQ(Rect(40, 60, -30, -40).standardized(), r);
}

TEST(RectTest, IntersectionUnionInsetOffset) {
    Rect a(0, 0, 10, 10), b(5, 5, 10, 10);
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersection(Rect(10, 0, 5, 5)).isEmpty());  // touching edges only
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5)));
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 15, 15));
    EXPECT_EQ(a.unionWith(Rect(100, 100, 0, 0)), a);
    EXPECT_EQ(Rect().unionWith(b), b);
    EXPECT_EQ(a.inset(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(a.inset(kit::EdgeInsets{1, 2, 3, 4}), Rect(2, 1, 4, 6));
    EXPECT_EQ(a.offset(-1, 2), Rect(-1, 2, 10, 10));
    EXPECT_TRUE(a.contains(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(a.contains(Rect(1, 1, 10, 1)));
    EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
    EXPECT_DOUBLE_EQ(Rect(0, 0, 10, 20).midX(), 5);
    EXPECT_DOUBLE_EQ(Rect(0, 0, 10, 20).maxY(), 20);
}

TEST(AffineTransformTest, ConcatAppliesTheReceiverFirst) {
    auto moveThenScale = AffineTransform::translation(10, 0).concat(AffineTransform::scale(2, 2));
    expectPointNear(moveThenScale.apply(Point(1, 1)), Point(22, 2));
    auto scaleThenMove = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
    expectPointNear(scaleThenMove.apply(Point(1, 1)), Point(12, 2));
    // translated() puts the translation before the transform, as a layer's sublayer transform.
    expectPointNear(AffineTransform::scale(2, 2).translated(10, 0).apply(Point(1, 1)),
                    Point(22, 2));
}

TEST(AffineTransformTest, RotationTurnsClockwiseOnScreen) {
    auto quarter = AffineTransform::rotation(std::numbers::pi / 2);
    expectPointNear(quarter.apply(Point(1, 0)), Point(0, 1));
    Rect box = quarter.apply(Rect(0, 0, 4, 2));
    EXPECT_NEAR(box.x(), -2, 1e-9);
    EXPECT_NEAR(box.y(), 0, 1e-9);
    EXPECT_NEAR(box.width(), 2, 1e-9);
    EXPECT_NEAR(box.height(), 4, 1e-9);
}

TEST(AffineTransformTest, InverseUndoesAndSingularStaysPut) {
    auto t = AffineTransform::rotation(0.7).scaled(2, 3).translated(5, -4);
    ASSERT_TRUE(t.isInvertible());
    expectPointNear(t.inverted().apply(t.apply(Point(3, 7))), Point(3, 7));
    EXPECT_TRUE(t.concat(t.inverted()).isInvertible());
    auto product = t.concat(t.inverted());
    EXPECT_NEAR(product.a, 1, 1e-9);
    EXPECT_NEAR(product.tx, 0, 1e-9);
    auto singular = AffineTransform::scale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
    EXPECT_FALSE(AffineTransform::translation(0, 1).isIdentity());
}

}  // namespace
