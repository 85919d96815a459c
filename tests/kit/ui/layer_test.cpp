// The layer tree and the geometry derived from bounds, position, anchor point and transform.
#include "kit/ui/layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/ui/shape_layer.h"
#include "support/virtual_time.h"

namespace {

using kit::Layer;
using kit::LayerPtr;
using kit::LayerTransform;

// Gathers the sublayers' raw pointers in order, so that EXPECT_EQ can compare whole orderings by
// layer identity.
std::vector<Layer*> children(const Layer& l) {
    std::vector<Layer*> out;
    for (const LayerPtr& s : l.sublayers()) out.push_back(s.get());
    return out;
}

class LayerTest : public pgtest::VirtualTimeTest {};

TEST_F(LayerTest, SublayersKeepOrderAndMoveBetweenParents) {
    auto root = Layer::make(), other = Layer::make();
    auto a = Layer::make(), b = Layer::make(), c = Layer::make(), d = Layer::make();
    root->addSublayer(a);
    root->addSublayer(b);
    // Index 0 is the bottom. After the four calls above and below, the order is c, d, a, b.
    root->insertSublayer(c, 0);
    root->insertSublayerAbove(d, c);
    EXPECT_EQ(children(*root), (std::vector<Layer*>{c.get(), d.get(), a.get(), b.get()}));
    // b leaves its own slot before going under c: c, d, a, b becomes b, c, d, a.
    root->insertSublayerBelow(b, c);  // moving within the same parent
    EXPECT_EQ(children(*root), (std::vector<Layer*>{b.get(), c.get(), d.get(), a.get()}));
    root->addSublayer(b);  // again: to the top
    EXPECT_EQ(children(*root), (std::vector<Layer*>{c.get(), d.get(), a.get(), b.get()}));
    // An index past the end puts the layer on top. From c, d, a, b the order becomes c, d, b, a.
    root->insertSublayer(a, 99);
    EXPECT_EQ(root->sublayers().back(), a);

    // Adding d to another parent takes it out of root, leaving c, b, a.
    other->addSublayer(d);
    EXPECT_EQ(d->superlayer(), other);
    EXPECT_EQ(children(*root), (std::vector<Layer*>{c.get(), b.get(), a.get()}));

    // No cycles: a layer cannot go beneath itself.
    d->addSublayer(other);
    EXPECT_EQ(other->superlayer(), nullptr);
    EXPECT_TRUE(d->sublayers().empty());

    a->removeFromSuperlayer();
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_EQ(children(*root), (std::vector<Layer*>{c.get(), b.get()}));
}

TEST_F(LayerTest, FrameFollowsAnchorPositionAndTransform) {
    auto l = Layer::make();
    l->setFrame({10, 20, 100, 50});
    // With the default centred anchor, position is the frame's centre: 10 + 100/2 = 60 and 20 +
    // 50/2 = 45.
    EXPECT_EQ(l->position(), (kit::Point{60, 45}));
    EXPECT_EQ(l->bounds(), (kit::Rect{0, 0, 100, 50}));
    EXPECT_EQ(l->frame(), (kit::Rect{10, 20, 100, 50}));

    // The pivot stays put when the anchor moves; the frame moves instead.
    l->setAnchorPoint({0, 0});
    // Frame origin = position − anchor × size, so with anchor (0, 0) the origin is (60, 45).
    EXPECT_EQ(l->frame(), (kit::Rect{60, 45, 100, 50}));

    // A quarter turn clockwise about the top-left corner.
    l->setTransform(LayerTransform::makeRotation(M_PI / 2));
    // The corners (0, 50) and (100, 0) map to (10, 45) and (60, 145). So the bounding frame spans
    // x 10–60 and y 45–145, with width and height swapped.
    kit::Rect f = l->frame();
    EXPECT_NEAR(f.x(), 10, 1e-9);
    EXPECT_NEAR(f.y(), 45, 1e-9);
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
    kit::Point corner = l->transformToSuperlayer().apply(kit::Point{100, 0});
    EXPECT_NEAR(corner.x, 60, 1e-9);
    EXPECT_NEAR(corner.y, 145, 1e-9);

    // Scale about the centre, with a scrolled bounds origin.
    auto s = Layer::make();
    s->setBounds({5, 5, 20, 10});
    s->setPosition({50, 50});
    s->setTransform(LayerTransform::makeScale(2, 3));
    // Scaled size 40 × 30 is centred on (50, 50), giving origin 50 − 20 = 30 and 50 − 15 = 35.
    EXPECT_EQ(s->frame(), (kit::Rect{30, 35, 40, 30}));
    // The bounds origin (5, 5), not (0, 0), is the top-left corner that lands on the frame's
    // origin.
    kit::Point origin = s->transformToSuperlayer().apply(kit::Point{5, 5});
    EXPECT_NEAR(origin.x, 30, 1e-9);
    EXPECT_NEAR(origin.y, 35, 1e-9);
}

TEST_F(LayerTest, TransformPartsRoundTripThroughTheMatrix) {
    const LayerTransform cases[] = {
        LayerTransform::makeRotation(-M_PI / 4),
        LayerTransform{1, 20, 0, 0, 0},
        LayerTransform{0.5, 0.5, 2.5, 10, -4},
        LayerTransform::makeRotation(M_PI),
    };
    for (const LayerTransform& t : cases) {
        LayerTransform back = LayerTransform::fromAffine(t.affine());
        EXPECT_NEAR(back.scaleX, t.scaleX, 1e-9);
        EXPECT_NEAR(back.scaleY, t.scaleY, 1e-9);
        // std::remainder folds the difference into [−π, π], so an angle of π that comes back as −π
        // still counts as equal.
        EXPECT_NEAR(std::remainder(back.rotation - t.rotation, 2 * M_PI), 0, 1e-9);
        EXPECT_NEAR(back.translationX, t.translationX, 1e-9);
        EXPECT_NEAR(back.translationY, t.translationY, 1e-9);
    }
}

TEST_F(LayerTest, KeyPathsRejectUnknownNamesAndWrongKinds) {
    auto shape = kit::ShapeLayer::make();
    EXPECT_TRUE(shape->setValueForKeyPath("strokeEnd", 0.5));
    EXPECT_EQ(shape->strokeEnd(), 0.5);
    EXPECT_TRUE(shape->setValueForKeyPath("position.y", 7.0));
    EXPECT_EQ(shape->position().y, 7);
    // A key that exists but is given a value of the wrong kind is rejected, just like an unknown
    // key.
    EXPECT_FALSE(shape->setValueForKeyPath("strokeEnd", kit::Point{1, 1}));
    EXPECT_FALSE(shape->setValueForKeyPath("nonsense", 1.0));
    EXPECT_FALSE(kit::Layer::make()->valueForKeyPath("strokeEnd").has_value());
}

}  // namespace
