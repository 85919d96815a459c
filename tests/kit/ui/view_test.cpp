// Views: geometry, the tree and its order, tags, coordinates and hit-testing.
#include "kit/ui/view.h"

#include <gtest/gtest.h>

#include <numbers>

#include "view_fixture.h"

namespace {

using kit::AffineTransform;
using kit::Point;
using kit::Rect;
using kit::View;
using kit::ViewPtr;
using viewtest::expectPointNear;
using viewtest::expectRectNear;

// Each test starts with fresh application and screen state from the fixture.
class ViewTest : public viewtest::ViewFixture {};

TEST_F(ViewTest, FrameFollowsCentreBoundsAnchorAndTransform) {
    ViewPtr v = View::make({10, 20, 100, 50});
    // The centre is the frame's middle, (10 + 50, 20 + 25) = (60, 45). The bounds keep origin 0
    // and the frame's size.
    expectPointNear(v->center(), {60, 45});
    expectRectNear(v->bounds(), {0, 0, 100, 50});

    v->setTransform(AffineTransform::scale(2, 2));
    // Scaling by 2 about the centre (60, 45) gives 200 × 100, so the origin becomes (60 − 100, 45
    // − 50) = (−40, −5).
    expectRectNear(v->frame(), {-40, -5, 200, 100});
    v->setCenter({100, 100});
    // Moving the centre to (100, 100) shifts that 200 × 100 frame to (0, 50).
    expectRectNear(v->frame(), {0, 50, 200, 100});
    v->setTransform(AffineTransform::identity());

    // The anchor point sits at the centre property; the transform turns about it.
    v->layer()->setAnchorPoint({0, 0});
    // With the anchor at the top left, the centre (100, 100) becomes the frame's origin.
    expectRectNear(v->frame(), {100, 100, 100, 50});
    v->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    // A quarter turn about (100, 100) maps the 100 × 50 bounds to x 50…100 and y 100…200.
    expectRectNear(v->frame(), {50, 100, 50, 100}, 1e-9);

    // Setting the frame keeps the bounds' origin and places the anchor.
    v->setTransform(AffineTransform::identity());
    v->setBounds({5, 5, 10, 10});
    v->setFrame({0, 0, 40, 30});
    expectRectNear(v->bounds(), {5, 5, 40, 30});
    // With the top-left anchor, the frame's origin (0, 0) becomes the centre. The bounds keep
    // their origin (5, 5) and take the frame's size.
    expectPointNear(v->center(), {0, 0});
}

// Returns the subviews' tags in order and also expects the parent layer's sublayers to be exactly
// the subviews' layers, in the same order.
std::vector<int> tagsOf(const ViewPtr& parent) {
    std::vector<int> out;
    for (const ViewPtr& v : parent->subviews()) out.push_back(v->tag());
    // The layers follow the same order.
    std::vector<kit::Layer*> expected, layers;
    for (const ViewPtr& v : parent->subviews()) expected.push_back(v->layer().get());
    for (const kit::LayerPtr& l : parent->layer()->sublayers()) layers.push_back(l.get());
    EXPECT_EQ(layers, expected);
    return out;
}

TEST_F(ViewTest, SubviewOrderAndLayers) {
    ViewPtr parent = View::make();
    std::vector<ViewPtr> v;
    for (int i = 0; i < 6; ++i) {
        v.push_back(View::make());
        v.back()->setTag(i);
    }
    parent->addSubview(v[0]);
    parent->addSubview(v[1]);
    parent->addSubview(v[2]);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{0, 1, 2}));

    // An index past the end appends.
    parent->insertSubview(v[3], 99);  // clamped to the end
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{0, 1, 2, 3}));
    parent->insertSubview(v[4], 1);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{0, 4, 1, 2, 3}));
    parent->insertSubviewBelow(v[5], v[0]);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{5, 0, 4, 1, 2, 3}));
    // Moving v[5] first takes it out of its old place, giving {0, 4, 1, 2, 3}, then inserts it
    // after v[2].
    parent->insertSubviewAbove(v[5], v[2]);  // a move among the subviews
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{0, 4, 1, 2, 5, 3}));
    parent->bringSubviewToFront(v[0]);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{4, 1, 2, 5, 3, 0}));
    parent->sendSubviewToBack(v[3]);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{3, 4, 1, 2, 5, 0}));
    // From {3, 4, 1, 2, 5, 0}, removing 3 gives {4, 1, 2, 5, 0}; index 3 of that list places it
    // before 5.
    parent->insertSubview(v[3], 3);  // moving forwards counts in the final order
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{4, 1, 2, 3, 5, 0}));

    v[1]->removeFromSuperview();
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{4, 2, 3, 5, 0}));
    EXPECT_EQ(v[1]->superview(), nullptr);
    // Removal detaches the layer as well.
    EXPECT_EQ(v[1]->layer()->superlayer(), nullptr);

    // Adding to another superview moves the view.
    ViewPtr other = View::make();
    other->addSubview(v[2]);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{4, 3, 5, 0}));
    EXPECT_EQ(v[2]->superview(), other);

    // A view cannot hold its own ancestor.
    v[2]->addSubview(other);
    // other is an ancestor of v[2], so adding it under v[2] would make a cycle and is ignored.
    EXPECT_EQ(other->superview(), nullptr);

    parent->removeAllSubviews();
    EXPECT_TRUE(parent->subviews().empty());
    // removeAllSubviews empties the layer list too.
    EXPECT_TRUE(parent->layer()->sublayers().empty());
}

// A layer added directly stays on top: a subview inserted at index 0 goes below a's layer, and
// ring stays last.
TEST_F(ViewTest, ExtraSublayersStayAboveWhenSubviewsAreInsertedBelow) {
    ViewPtr parent = View::make();
    ViewPtr a = View::make();
    parent->addSubview(a);
    kit::LayerPtr ring = kit::Layer::make();
    parent->layer()->addSublayer(ring);
    ViewPtr b = View::make();
    parent->insertSubview(b, 0);
    const auto& layers = parent->layer()->sublayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], b->layer());
    EXPECT_EQ(layers[1], a->layer());
    EXPECT_EQ(layers[2], ring);
}

TEST_F(ViewTest, ViewWithTagSearchesItselfThenDepthFirst) {
    ViewPtr root = View::make();
    ViewPtr first = View::make();
    ViewPtr grandchild = View::make();
    ViewPtr second = View::make();
    first->setTag(5);
    grandchild->setTag(7);
    second->setTag(7);
    root->addSubview(first);
    first->addSubview(grandchild);
    root->addSubview(second);

    // The search is depth first, so grandchild under the first subview wins over the later sibling
    // with the same tag.
    EXPECT_EQ(root->viewWithTag(7), grandchild);
    EXPECT_EQ(root->viewWithTag(5), first);
    // The receiver is checked first, so the search returns root itself.
    EXPECT_EQ(root->viewWithTag(0), root);  // every view starts with tag 0
    EXPECT_EQ(root->viewWithTag(42), nullptr);
    second->setTag(0);
    root->setTag(1);
    // With root now at 1, second is the first view tagged 0 in search order.
    EXPECT_EQ(root->viewWithTag(0), second);
    EXPECT_EQ(first->viewWithTag(7), grandchild);
    // Only the receiver and its subtree are searched.
    EXPECT_EQ(second->viewWithTag(7), nullptr);
}

TEST_F(ViewTest, TreeCallbacksAndWindow) {
    struct Watcher : View {
        using View::View;
        std::vector<std::string> log;
        // Adds a "(null)" suffix when the target is null.
        void willMoveToSuperview(const ViewPtr& s) override {
            log.push_back(s ? "willMoveToSuperview" : "willMoveToSuperview(null)");
        }
        void didMoveToSuperview() override { log.push_back("didMoveToSuperview"); }
        void willMoveToWindow(const std::shared_ptr<kit::Window>& w) override {
            log.push_back(w ? "willMoveToWindow" : "willMoveToWindow(null)");
        }
        void didMoveToWindow() override {
            log.push_back(window() ? "didMoveToWindow" : "didMoveToWindow(null)");
        }
    };
    kit::WindowPtr window = showWindow();
    ViewPtr container = View::make();
    auto child = kit::make<Watcher>();
    container->addSubview(child);
    // Outside any window, adding a view logs only the superview pair.
    EXPECT_EQ(child->log, (std::vector<std::string>{"willMoveToSuperview", "didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);

    child->log.clear();
    window->addSubview(container);
    // When an ancestor joins a window, the child gets window calls only, because its own superview
    // is unchanged.
    EXPECT_EQ(child->log, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
    EXPECT_EQ(child->window(), window);

    child->log.clear();
    child->removeFromSuperview();
    // On removal the superview will-call comes first, then both window calls, and
    // didMoveToSuperview comes last.
    EXPECT_EQ(child->log,
              (std::vector<std::string>{"willMoveToSuperview(null)", "willMoveToWindow(null)",
                                        "didMoveToWindow(null)", "didMoveToSuperview"}));
}

TEST_F(ViewTest, ConvertsPointsThroughTransforms) {
    kit::WindowPtr window = showWindow();
    ViewPtr outer = View::make({100, 100, 100, 100});
    outer->setTransform(AffineTransform::rotation(std::numbers::pi / 2));  // about (150, 150)
    ViewPtr inner = View::make({10, 20, 30, 30});
    inner->setBounds({5, 5, 30, 30});  // its own origin moved
    window->addSubview(outer);
    outer->addSubview(inner);

    // inner (5, 5) is outer (10, 20), i.e. 40 left and 30 up of outer's centre (50, 50); turned a
    // quarter clockwise that is 30 right and 40 left... of the window centre (150, 150).
    const Point w = inner->convertPointTo(Point{5, 5}, nullptr);
    // inner (5, 5) is (−40, −30) from outer's centre. The quarter turn maps (x, y) to (−y, x),
    // giving (30, −40), and adding (150, 150) makes (180, 110).
    expectPointNear(w, {180, 110}, 1e-9);
    expectPointNear(inner->convertPointFrom(w, nullptr), {5, 5}, 1e-9);
    expectPointNear(outer->convertPointFrom(Point{5, 5}, inner), {10, 20}, 1e-9);
    ViewPtr sibling = View::make({0, 0, 10, 10});
    window->addSubview(sibling);
    // The sibling sits at the window's origin, so its coordinates match the window's.
    expectPointNear(inner->convertPointTo(Point{5, 5}, sibling), {180, 110}, 1e-9);
}

TEST_F(ViewTest, HitTestingThroughTransformsAndClipping) {
    kit::WindowPtr window = showWindow();
    ViewPtr outer = View::make({100, 100, 100, 100});
    outer->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    ViewPtr corner = View::make({0, 0, 20, 20});  // outer's top left: on screen top right
    outer->addSubview(corner);
    ViewPtr outside = View::make({90, 90, 40, 40});  // sticks out of outer's bottom right
    outer->addSubview(outside);
    window->addSubview(outer);

    // Window points (screen: the window fills it).
    EXPECT_EQ(window->hitTest({190, 110}), corner);
    // Through the quarter turn, corner's bounds (0…20, 0…20) land at window x 180…200, y 100…120.
    // (110, 110) falls inside outer but in none of its subviews.
    EXPECT_EQ(window->hitTest({110, 110}), outer);
    EXPECT_EQ(window->hitTest({105, 195}), outside);  // inside outer, inside outside
    // Outside the superview's bounds a subview is not hit, clipped or not.
    EXPECT_EQ(window->hitTest({95, 205}), window);
    // A point outside the window hits nothing, not even the window.
    EXPECT_EQ(window->hitTest({-1, 10}), nullptr);

    // Scaled: the hit area follows the model transform.
    outer->setTransform(AffineTransform::scale(0.5, 0.5));  // outer now covers 125...175
    // Scaled by 0.5 about (150, 150), window point 128 maps to (128 − 150) / 0.5 + 50 = 6 in
    // outer's bounds on both axes, inside corner.
    EXPECT_EQ(window->hitTest({128, 128}), corner);
    EXPECT_EQ(window->hitTest({110, 110}), window);
}

TEST_F(ViewTest, HitTestingSkipsHiddenInactiveAndTransparentViews) {
    kit::WindowPtr window = showWindow();
    ViewPtr back = View::make({0, 0, 100, 100});
    ViewPtr front = View::make({0, 0, 100, 100});
    ViewPtr inner = View::make({0, 0, 50, 50});
    window->addSubview(back);
    window->addSubview(front);
    front->addSubview(inner);
    ASSERT_EQ(window->hitTest({10, 10}), inner);

    // Each case turns one property on and expects the hit to fall through to expected. It then
    // turns the property off and expects inner again, so no case carries over to the next.
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        ViewPtr expected;
    };
    const std::vector<Case> cases = {
        {"hidden", [&](bool on) { front->setHidden(on); }, back},
        {"no interaction", [&](bool on) { front->setUserInteractionEnabled(!on); }, back},
        {"transparent", [&](bool on) { front->setAlpha(on ? 0.005 : 1); }, back},
        {"inner hidden", [&](bool on) { inner->setHidden(on); }, front},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        EXPECT_EQ(window->hitTest({10, 10}), c.expected);
        c.set(false);
        EXPECT_EQ(window->hitTest({10, 10}), inner);
    }
    // Barely visible still counts.
    front->setAlpha(0.02);
    EXPECT_EQ(window->hitTest({10, 10}), inner);
}

TEST_F(ViewTest, HitTestingUsesModelValuesDuringAnimation) {
    kit::WindowPtr window = showWindow();
    ViewPtr v = View::make({0, 0, 50, 50});
    window->addSubview(v);
    View::animate(1.0, [&] { v->setFrame({200, 0, 50, 50}); });
    advance(0.5);
    // On screen it is half-way, but touches go where it is going.
    const double shownX = v->layer()->presentationLayer()->frame().origin.x;
    EXPECT_GT(shownX, 50);
    EXPECT_LT(shownX, 190);
    // While the presentation layer is mid-way, hit testing uses the model frame at x 200, so the
    // old spot hits the window.
    EXPECT_EQ(window->hitTest({10, 10}), window);
    EXPECT_EQ(window->hitTest({210, 10}), v);
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
    ViewPtr parent = View::make({0, 0, 100, 100});
    ViewPtr fill = View::make({10, 10, 80, 80});
    fill->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    ViewPtr pinnedRight = View::make({70, 0, 20, 20});
    pinnedRight->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    ViewPtr fixed = View::make({5, 5, 10, 10});
    parent->addSubview(fill);
    parent->addSubview(pinnedRight);
    parent->addSubview(fixed);

    parent->setFrame({0, 0, 200, 150});
    // The parent grows by 100 × 50, and flexible width and height take all of it: 80 + 100 = 180,
    // 80 + 50 = 130.
    expectRectNear(fill->frame(), {10, 10, 180, 130});
    // A flexible left margin absorbs the width change, 70 + 100 = 170, and the size is kept.
    expectRectNear(pinnedRight->frame(), {170, 0, 20, 20});
    // Without a mask the frame is untouched.
    expectRectNear(fixed->frame(), {5, 5, 10, 10});
}

TEST_F(ViewTest, DrawIsCalledByTheRenderer) {
    struct Drawn : View {
        using View::View;
        int calls = 0;
        kit::Rect rect;
        // Fills the left half of the given rect blue and leaves the rest undrawn.
        void draw(cairo_t* cr, const kit::Rect& r) override {
            ++calls;
            rect = r;
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_rectangle(cr, 0, 0, r.size.width / 2, r.size.height);
            cairo_fill(cr);
        }
    };
    auto v = kit::make<Drawn>(Rect{0, 0, 20, 10});
    // At scale 1 pixels equal points, so the image is 20 × 10 pixels.
    kit::ImagePtr image = v->renderImage(1);
    // draw runs once per render and is given the whole bounds.
    EXPECT_EQ(v->calls, 1);
    expectRectNear(v->rect, {0, 0, 20, 10});
    // Pixel 2 lies in the blue half (0…10); pixel 15 lies in the undrawn half and has alpha 0.
    EXPECT_EQ(image->colorAtPixel(2, 5), kit::Color::blue());
    EXPECT_EQ(image->colorAtPixel(15, 5).a, 0);
}

}  // namespace
