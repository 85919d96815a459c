// Pictures of views and of the screen: what they show is what is on screen, pixel by pixel.
#include <gtest/gtest.h>

#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "view_fixture.h"

namespace {

using kit::Color;
using kit::Rect;
using kit::View;
using kit::ViewPtr;

class ViewSnapshotTest : public viewtest::ViewFixture {};

void expectColor(const kit::ImagePtr& image, kit::Point p, const Color& want) {
    const Color got = image->colorAtPoint(p);
    SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << "): (" << got.r << ", "
                                    << got.g << ", " << got.b << ", " << got.a << ")");
    EXPECT_NEAR(got.r, want.r, 0.02);
    EXPECT_NEAR(got.g, want.g, 0.02);
    EXPECT_NEAR(got.b, want.b, 0.02);
    EXPECT_NEAR(got.a, want.a, 0.02);
}

TEST_F(ViewSnapshotTest, RenderedViewShowsItsSubviewsAtTheScreenScale) {
    ViewPtr v = box({50, 50, 100, 60}, Color::red());
    v->addSubview(box({10, 10, 20, 20}, Color::blue()));
    ViewPtr hidden = box({60, 10, 20, 20}, Color::green());
    hidden->setHidden(true);
    v->addSubview(hidden);
    ViewPtr clipped = box({90, 40, 40, 40}, Color::yellow());
    v->setClipsToBounds(true);
    v->addSubview(clipped);

    kit::ImagePtr image = v->renderImage();
    EXPECT_EQ(image->pixelWidth(), 200);  // bounds size at scale 2, not the frame's place
    EXPECT_EQ(image->pixelHeight(), 120);
    expectColor(image, {5, 5}, Color::red());
    expectColor(image, {20, 20}, Color::blue());
    expectColor(image, {70, 20}, Color::red());
    expectColor(image, {95, 50}, Color::yellow());

    // Half transparent: not opaque.
    v->setAlpha(0.5);
    expectColor(v->renderImage(), {5, 5}, Color::red().withAlpha(0.5));
}

TEST_F(ViewSnapshotTest, SnapshotViewShowsTheScreenAfterPendingLayout) {
    kit::WindowPtr w = showWindow();
    ViewPtr bar = box({0, 0, 10, 10}, Color::blue());
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    w->addSubview(bar);
    auto height = kit::LayoutConstraint::make(bar, kit::LayoutAttribute::Height, 100);
    w->addConstraints(
        {kit::LayoutConstraint::make(bar, kit::LayoutAttribute::Left, w,
                                     kit::LayoutAttribute::Left),
         kit::LayoutConstraint::make(bar, kit::LayoutAttribute::Top, w, kit::LayoutAttribute::Top),
         kit::LayoutConstraint::make(bar, kit::LayoutAttribute::Width, w,
                                     kit::LayoutAttribute::Width),
         height});

    // Layout is still pending: with screen updates the snapshot waits for it.
    ViewPtr snap = w->snapshotViewAfterScreenUpdates(true);
    EXPECT_EQ(snap->frame(), (Rect{0, 0, 320, 568}));
    kit::ImagePtr picture = snap->renderImage();
    expectColor(picture, {300, 50}, Color::blue());
    expectColor(picture, {300, 150}, Color::white());

    // The screen's snapshot: every visible window, lowest first, as shown at this moment.
    kit::WindowPtr toast = kit::Window::make({100, 400, 100, 50});
    toast->setBackgroundColor(Color::black());
    toast->setHidden(false);
    View::animate(1.0, 0, kit::AnimationOptions::None, kit::AnimationCurve::Linear,
                  [&] { bar->setAlpha(0); });
    advance(0.5);
    ViewPtr screen = kit::Screen::main().snapshotViewAfterScreenUpdates(true);
    kit::ImagePtr shot = screen->renderImage();
    EXPECT_EQ(shot->pixelWidth(), 640);
    expectColor(shot, {10, 50}, Color{0.5, 0.5, 1, 1});  // half-way faded blue over white
    expectColor(shot, {150, 420}, Color::black());
    expectColor(shot, {150, 300}, Color::white());

    // The snapshot does not follow later changes.
    bar->setBackgroundColor(Color::red());
    expectColor(screen->renderImage(), {10, 50}, Color{0.5, 0.5, 1, 1});
}

}  // namespace
