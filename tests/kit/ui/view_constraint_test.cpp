// Equality constraints: the layouts the screens build, changed constants, automatic passes and
// what happens to attributes no constraint fixes.
#include <gtest/gtest.h>

#include "kit/ui/constraint.h"
#include "kit/ui/view.h"
#include "view_fixture.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutConstraint;
using kit::Rect;
using kit::View;
using kit::ViewPtr;
using viewtest::expectPointNear;
using viewtest::expectRectNear;
using A = kit::LayoutAttribute;

class ViewConstraintTest : public viewtest::ViewFixture {
  protected:
    static ViewPtr constrained(const ViewPtr& parent) {
        ViewPtr v = View::make({1, 2, 3, 4});
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addSubview(v);
        return v;
    }
    static kit::LayoutConstraintPtr pin(const ViewPtr& a, A attr, const ViewPtr& b, A attr2,
                                        double m = 1, double c = 0) {
        return LayoutConstraint::make(a, attr, b, attr2, m, c);
    }
};

TEST_F(ViewConstraintTest, SolvesTheLayoutsTheScreensUse) {
    struct Case {
        const char* name;
        std::function<std::vector<kit::LayoutConstraintPtr>(const ViewPtr&, const ViewPtr&)> make;
        Rect expected;
    };
    // The parent is 320 × 568.
    const std::vector<Case> cases = {
        {"bottom strip, centred, 0.8 wide, 90 high",
         [](const ViewPtr& v, const ViewPtr& p) {
             return std::vector{pin(v, A::Bottom, p, A::Bottom), pin(v, A::CenterX, p, A::CenterX),
                                pin(v, A::Width, p, A::Width, 0.8),
                                LayoutConstraint::make(v, A::Height, 90)};
         },
         {32, 478, 256, 90}},
        {"right edge 10 inside, top 45 above",
         [](const ViewPtr& v, const ViewPtr& p) {
             return std::vector{pin(v, A::Trailing, p, A::Trailing, 1, -10),
                                pin(v, A::Top, p, A::Top, 1, -45),
                                LayoutConstraint::make(v, A::Width, 53),
                                LayoutConstraint::make(v, A::Height, 106)};
         },
         {257, -45, 53, 106}},
        {"four edges pinned",
         [](const ViewPtr& v, const ViewPtr& p) {
             return std::vector{pin(v, A::Top, p, A::Top), pin(v, A::Bottom, p, A::Bottom),
                                pin(v, A::Left, p, A::Left), pin(v, A::Right, p, A::Right)};
         },
         {0, 0, 320, 568}},
        {"top half, from the centre line down",
         [](const ViewPtr& v, const ViewPtr& p) {
             return std::vector{pin(v, A::Top, p, A::CenterY), pin(v, A::Bottom, p, A::Bottom),
                                pin(v, A::Leading, p, A::Leading), pin(v, A::Width, p, A::Width)};
         },
         {0, 284, 320, 284}},
        {"square from its own width",
         [](const ViewPtr& v, const ViewPtr& p) {
             return std::vector{pin(v, A::Left, p, A::Left, 1, 20), pin(v, A::Top, p, A::Top),
                                pin(v, A::Width, p, A::Width, 0.5), pin(v, A::Height, v, A::Width)};
         },
         {20, 0, 160, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPtr parent = View::make({0, 0, 320, 568});
        ViewPtr v = constrained(parent);
        parent->addConstraints(c.make(v, parent));
        parent->layoutIfNeeded();
        expectRectNear(v->frame(), c.expected);
    }
}

TEST_F(ViewConstraintTest, ConstraintsPlaceTheCentreOfATransformedView) {
    // A rotated picture with its pivot at the top left: the constraints place its centre
    // property (the layer position) and its bounds; the transform applies on top.
    ViewPtr parent = View::make({0, 0, 320, 568});
    ViewPtr bang = constrained(parent);
    bang->layer()->setAnchorPoint({3.0 / 122, 0});
    bang->setLayerTransform(kit::LayerTransform::makeRotation(-std::numbers::pi / 4));
    parent->addConstraints({pin(bang, A::Top, parent, A::Top, 1, -61),
                            pin(bang, A::CenterX, parent, A::CenterX, 1, -9.5),
                            LayoutConstraint::make(bang, A::Width, 122),
                            LayoutConstraint::make(bang, A::Height, 122)});
    parent->layoutIfNeeded();
    expectRectNear(bang->bounds(), {0, 0, 122, 122});
    expectPointNear(bang->center(), {150.5, 0});
    // Transform unchanged.
    EXPECT_NEAR(bang->layerTransform().rotation, -std::numbers::pi / 4, 1e-12);
}

TEST_F(ViewConstraintTest, NestedConstraintsAndFindingAConstraint) {
    ViewPtr root = View::make({0, 0, 320, 568});
    ViewPtr header = constrained(root);
    ViewPtr strip = constrained(root);
    ViewPtr cellContent = constrained(strip);
    root->addConstraints(
        {pin(header, A::Top, root, A::Top, 1, 20), pin(header, A::CenterX, root, A::CenterX),
         LayoutConstraint::make(header, A::Width, 200),
         LayoutConstraint::make(header, A::Height, 40),
         // Strip below the header down to the bottom, centred on the header.
         pin(strip, A::Top, header, A::Bottom), pin(strip, A::Bottom, root, A::Bottom),
         pin(strip, A::CenterX, header, A::CenterX), pin(strip, A::Width, root, A::Width, 0.8)});
    // Constraints held by the strip for its own subview.
    strip->addConstraints({pin(cellContent, A::Top, strip, A::Top),
                           pin(cellContent, A::Bottom, strip, A::Bottom),
                           pin(cellContent, A::CenterX, strip, A::CenterX),
                           pin(cellContent, A::Width, strip, A::Width, 0.8)});
    root->layoutIfNeeded();
    expectRectNear(header->frame(), {60, 20, 200, 40});
    expectRectNear(strip->frame(), {32, 60, 256, 508});
    expectRectNear(cellContent->frame(), {25.6, 0, 204.8, 508});

    // A screen finds its constraint again by item and attribute.
    kit::LayoutConstraintPtr found;
    for (const auto& c : root->constraints()) {
        if (c->firstItem() == strip && c->firstAttribute() == A::Top) {
            found = c;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->secondItem(), header);
    EXPECT_EQ(found->owner(), root);
    EXPECT_TRUE(found->isActive());

    found->setConstant(100);
    EXPECT_TRUE(root->needsLayout());
    root->layoutIfNeeded();
    expectRectNear(strip->frame(), {32, 160, 256, 408});
    // The strip's size changed, so its own constraints ran again.
    expectRectNear(cellContent->frame(), {25.6, 0, 204.8, 408});

    root->removeConstraint(found);
    EXPECT_FALSE(found->isActive());
}

TEST_F(ViewConstraintTest, UnfixedSizesAndPositionsKeepTheirValues) {
    struct Intrinsic : View {
        explicit Intrinsic(kit::MakeKey key) : View(key, Rect{5, 6, 7, 8}) {}
        kit::Size intrinsicContentSize() const override { return {44, 22}; }
    };
    ViewPtr parent = View::make({0, 0, 320, 480});
    auto label = kit::make<Intrinsic>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(label);
    ViewPtr plain = constrained(parent);  // frame (1, 2, 3, 4)
    parent->addConstraints({pin(label, A::CenterX, parent, A::CenterX),
                            pin(label, A::CenterY, parent, A::CenterY),
                            pin(plain, A::Right, parent, A::Right, 1, -10)});
    parent->layoutIfNeeded();
    expectRectNear(label->frame(), {138, 229, 44, 22});  // its intrinsic size
    expectRectNear(plain->frame(), {307, 2, 3, 4});      // size and top kept

    // Contradicting constraints: the one added first wins.
    parent->addConstraints(
        {LayoutConstraint::make(plain, A::Width, 30), LayoutConstraint::make(plain, A::Width, 50)});
    parent->layoutIfNeeded();
    expectRectNear(plain->frame(), {280, 2, 30, 4});
}

TEST_F(ViewConstraintTest, ChangedConstantsAreLaidOutOnTheMainQueue) {
    kit::WindowPtr window = showWindow();
    ViewPtr v = constrained(window);
    auto top = pin(v, A::Top, window, A::Top, 1, 10);
    window->addConstraints({top, pin(v, A::Left, window, A::Left),
                            LayoutConstraint::make(v, A::Width, 50),
                            LayoutConstraint::make(v, A::Height, 50)});
    advance(0);  // the pass after the change
    expectRectNear(v->frame(), {0, 10, 50, 50});
    top->setConstant(-35);
    expectRectNear(v->frame(), {0, 10, 50, 50});  // not before the pass
    advance(0);
    expectRectNear(v->frame(), {0, -35, 50, 50});

    // Views laid out by hand are read, not moved.
    ViewPtr manual = View::make({100, 100, 20, 20});
    window->addSubview(manual);
    window->addConstraint(pin(v, A::Left, manual, A::Right));
    window->addConstraint(pin(manual, A::Left, window, A::Left));  // ignored for manual
    advance(0);
    expectRectNear(manual->frame(), {100, 100, 20, 20});
    expectRectNear(v->frame(), {0, -35, 50, 50});  // the earlier Left constraint wins
}

}  // namespace
