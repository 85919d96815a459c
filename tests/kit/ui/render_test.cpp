// The renderer: small scenes checked pixel by pixel at known points.
#include "kit/ui/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "kit/graphics/context.h"
#include "kit/graphics/text.h"
#include "kit/ui/gradient_layer.h"
#include "kit/ui/layer.h"
#include "kit/ui/shape_layer.h"
#include "support/virtual_time.h"
#include "layer_scene.h"

namespace {

using kit::Color;
using kit::Layer;
using kit::LayerPtr;
using kit::Point;
using kit::Rect;

// A pixel, not premultiplied, components 0...1.
Color pixel(const kit::Image& image, int x, int y) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    const double a = (p >> 24) / 255.0;
    if (a == 0) return Color::clear();
    return Color{((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a,
                 (p & 0xff) / 255.0 / a, a};
}

void expectColor(const kit::Image& image, int x, int y, const Color& want, double tol = 0.02) {
    const Color got = pixel(image, x, y);
    SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ") is (" << got.r << ", "
                                    << got.g << ", " << got.b << ", " << got.a << ")");
    EXPECT_NEAR(got.a, want.a, tol);
    if (want.a > 0) {
        EXPECT_NEAR(got.r, want.r, tol);
        EXPECT_NEAR(got.g, want.g, tol);
        EXPECT_NEAR(got.b, want.b, tol);
    }
}

using layertest::box;

// An image of w × h pixels at scale 1: the left half in one colour, the right half in another.
kit::ImagePtr twoColorImage(int w, int h, const Color& left, const Color& right) {
    kit::ImageContext ctx({double(w), double(h)}, false, 1);
    ctx.fillRect({0, 0, w / 2.0, double(h)}, left);
    ctx.fillRect({w / 2.0, 0, w / 2.0, double(h)}, right);
    return ctx.image();
}

class RenderTest : public pgtest::VirtualTimeTest {};

TEST_F(RenderTest, StrokeEndRingAtQuarterHalfAndFull) {
    auto ring = kit::ShapeLayer::make();
    ring->setFrame({0, 0, 100, 100});
    ring->setPath(kit::Path::arc({50, 50}, 40, -M_PI / 2, 3 * M_PI / 2, true));
    ring->setFillColor(Color::clear());
    ring->setStrokeColor(Color::red());
    ring->setLineWidth(10);
    kit::BasicAnimation fill("strokeEnd");
    fill.setFromValue(0.0);
    fill.setToValue(1.0);
    fill.setDuration(1.0);
    fill.setFillMode(kit::FillMode::Forwards);
    fill.setRemovedOnCompletion(false);
    ring->addAnimation(fill, "key");

    // Points on the ring, clockwise from twelve o'clock: 1:30, 4:30, 7:30, 10:30.
    auto onRing = [](double turns) {
        const double angle = -M_PI / 2 + turns * 2 * M_PI;
        return Point{50 + 40 * std::cos(angle), 50 + 40 * std::sin(angle)};
    };
    struct Case {
        double time;
        bool drawn[4];
    };
    const Case cases[] = {
        {0.25, {true, false, false, false}},
        {0.5, {true, true, false, false}},
        {1.0, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        kit::ImagePtr image = kit::renderLayer(*ring, 1, false, now() + c.time);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "at " << c.time << ", point " << i);
            const Point p = onRing(0.125 + 0.25 * i);
            expectColor(*image, int(p.x), int(p.y), c.drawn[i] ? Color::red() : Color::clear());
        }
        expectColor(*image, 50, 50, Color::clear());  // no fill
    }
}

TEST_F(RenderTest, MaskedImageShowsOnlyUnderTheScratchStroke) {
    auto card = box({0, 0, 100, 100}, Color::red());  // the surface picture stands in as red
    auto hidden = Layer::make();
    hidden->setFrame(card->bounds());
    hidden->setContents(twoColorImage(10, 10, Color::green(), Color::green()));
    auto stroke = kit::ShapeLayer::make();
    stroke->setFrame(card->bounds());
    stroke->setLineWidth(20);
    stroke->setLineCap(CAIRO_LINE_CAP_ROUND);
    stroke->setLineJoin(CAIRO_LINE_JOIN_ROUND);
    stroke->setStrokeColor(Color::blue());
    stroke->setFillColor(Color::clear());
    kit::Path path;
    path.moveTo({20, 50});
    path.lineTo({80, 50});
    stroke->setPath(path);
    hidden->setMask(stroke);
    card->addSublayer(hidden);

    kit::ImagePtr image = kit::renderLayer(*card, 1);
    expectColor(*image, 50, 50, Color::green());
    expectColor(*image, 50, 57, Color::green());
    expectColor(*image, 14, 50, Color::green());  // the round cap
    expectColor(*image, 50, 65, Color::red());
    expectColor(*image, 50, 10, Color::red());
    expectColor(*image, 90, 50, Color::red());

    hidden->setMask(nullptr);  // opened: the hidden picture shows whole
    image = kit::renderLayer(*card, 1);
    expectColor(*image, 50, 10, Color::green());
}

TEST_F(RenderTest, RotatedAnchoredImage) {
    auto root = box({0, 0, 100, 100}, Color::clear());
    auto pic = Layer::make();
    pic->setBounds({0, 0, 40, 20});
    pic->setAnchorPoint({0, 0});
    pic->setPosition({50, 50});
    pic->setContents(twoColorImage(40, 20, Color::blue(), Color::yellow()));
    pic->setTransform(kit::LayerTransform::makeRotation(M_PI / 2));  // clockwise about (50, 50)
    root->addSublayer(pic);

    // The picture's x axis now points down and its y axis left.
    kit::ImagePtr image = kit::renderLayer(*root, 2);
    ASSERT_EQ(image->pixelWidth(), 200);
    expectColor(*image, 2 * 40, 2 * 60, Color::blue());
    expectColor(*image, 2 * 40, 2 * 80, Color::yellow());
    expectColor(*image, 2 * 60, 2 * 60, Color::clear());
    expectColor(*image, 2 * 40, 2 * 45, Color::clear());
}

TEST_F(RenderTest, RoundedCornerClipsSublayersOnlyWithMasksToBounds) {
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip ? "clipped" : "not clipped");
        auto root = box({0, 0, 100, 100}, Color::white());
        auto rounded = box({20, 20, 60, 60}, Color::clear());
        rounded->setCornerRadius(20);
        rounded->setMasksToBounds(clip);
        rounded->setBorderWidth(4);
        rounded->setBorderColor(Color::blue());
        rounded->addSublayer(box({0, 0, 60, 60}, Color::red()));
        root->addSublayer(rounded);

        kit::ImagePtr image = kit::renderLayer(*root, 1);
        expectColor(*image, 22, 22, clip ? Color::white() : Color::red());  // outside the arc
        expectColor(*image, 50, 50, Color::red());
        expectColor(*image, 21, 50, Color::blue());  // the border lies above the sublayers
        expectColor(*image, 50, 78, Color::blue());
    }
}

TEST_F(RenderTest, ShadowFallsBeneathAtItsOffsetAndBlursWithItsRadius) {
    auto root = box({0, 0, 120, 120}, Color::clear());
    auto card = box({30, 30, 40, 40}, Color::white());
    card->setShadowOpacity(0.5);
    card->setShadowColor(Color::black());
    card->setShadowOffset({10, 10});
    card->setShadowRadius(0);
    root->addSublayer(card);

    kit::ImagePtr image = kit::renderLayer(*root, 1);
    expectColor(*image, 50, 50, Color::white());  // the card covers its own shadow
    expectColor(*image, 75, 75, Color::black().withAlpha(0.5));
    expectColor(*image, 75, 35, Color::clear());
    expectColor(*image, 35, 75, Color::clear());

    card->setShadowRadius(4);
    image = kit::renderLayer(*root, 1);
    const double inside = pixel(*image, 76, 60).a;  // 4 points inside the shadow's edge at 80
    const double edge = pixel(*image, 80, 60).a;
    const double outside = pixel(*image, 84, 60).a;
    EXPECT_GT(inside, edge);
    EXPECT_GT(edge, outside);
    EXPECT_GT(outside, 0.01);
    EXPECT_NEAR(edge, 0.25, 0.05);  // half the shadow's opacity on its edge
    expectColor(*image, 110, 60, Color::clear());
    expectColor(*image, 50, 50, Color::white());
}

// A shadow that falls between device pixels covers the pixels it half covers by half, in every
// frame (the moved copy of its mask is kept between frames).
TEST_F(RenderTest, ShadowAtAFractionOfAPixelCoversItsEdgePixelsInPart) {
    auto root = box({0, 0, 60, 40}, Color::clear());
    auto card = box({10, 10, 20, 20}, Color::white());
    card->setShadowOpacity(1);
    card->setShadowColor(Color::black());
    card->setShadowOffset({10.5, 0});
    card->setShadowRadius(0);
    root->addSublayer(card);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        kit::ImagePtr image = kit::renderLayer(*root, 1);
        expectColor(*image, 35, 20, Color::black());
        expectColor(*image, 40, 20, Color::black().withAlpha(0.5), 0.03);  // 40.5 is the edge
        expectColor(*image, 41, 20, Color::clear());
        expectColor(*image, 20, 20, Color::white());
    }
    card->setPosition({card->position().x + 0.25, card->position().y});  // the edge at 40.75
    kit::ImagePtr image = kit::renderLayer(*root, 1);
    expectColor(*image, 40, 20, Color::black().withAlpha(0.75), 0.03);
}

// A layer without a background of its own casts the shadow of what its sublayers draw, turned
// with it.
TEST_F(RenderTest, ShadowFollowsTheSublayersUnderATransform) {
    auto root = box({0, 0, 120, 120}, Color::clear());
    auto holder = Layer::make();
    holder->setFrame({20, 20, 80, 80});
    holder->setShadowOpacity(1);
    holder->setShadowRadius(0);
    holder->setShadowOffset({0, 10});
    holder->addSublayer(box({0, 0, 20, 20}, Color::red()));         // top-left corner only
    holder->setTransform(kit::LayerTransform::makeRotation(M_PI));  // half a turn about (60, 60)
    root->addSublayer(holder);

    kit::ImagePtr image = kit::renderLayer(*root, 1);
    // The red square now lies at the bottom right (80...100); its shadow falls 10 points below it
    // (the offset is in the layer's own space, so it points up once turned).
    expectColor(*image, 90, 90, Color::red());
    expectColor(*image, 90, 75, Color::black());
    expectColor(*image, 90, 105, Color::clear());
    expectColor(*image, 30, 30, Color::clear());  // no shadow of the empty bounds
}

// A layer whose position is animated is drawn with its origin on the nearest whole pixel, its
// sublayers with it, so that while it moves its pictures are copied rather than resampled; a layer
// at rest is drawn at its fraction of a pixel.
TEST_F(RenderTest, ASlidingLayerIsDrawnAtTheNearestWholePixel) {
    auto frameWithCardAt = [](double x, bool sliding) {
        auto root = box({0, 0, 40, 20}, Color::white());
        auto card = Layer::make();
        card->setFrame({x, 5, 10, 10});
        card->setContents(twoColorImage(10, 10, Color::red(), Color::blue()));
        card->addSublayer(box({2.5, 2.5, 4, 4}, Color::black().withAlpha(0.5)));
        root->addSublayer(card);
        if (sliding) {
            kit::BasicAnimation slide("position.x");
            slide.setFromValue(x + 5);
            slide.setToValue(x + 5);
            slide.setDuration(1);
            card->addAnimation(slide, "slide");
        }
        return kit::renderLayer(*root, 1);
    };
    auto same = [](const kit::Image& a, const kit::Image& b) {
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                if (pixel(a, x, y) != pixel(b, x, y)) return false;
        return true;
    };
    struct Row {
        double x;
        bool sliding;
        double drawnAt;  // x of the card at rest drawn with the same pixels
    };
    for (const Row& row : {Row{10.25, true, 10}, Row{10.75, true, 11}, Row{-3.6, true, -4},
                           Row{10.25, false, 10.25}}) {
        SCOPED_TRACE(testing::Message() << "x " << row.x << (row.sliding ? " sliding" : ""));
        const kit::ImagePtr drawn = frameWithCardAt(row.x, row.sliding);
        EXPECT_TRUE(same(*drawn, *frameWithCardAt(row.drawnAt, false)));
        EXPECT_FALSE(same(*drawn, *frameWithCardAt(row.sliding ? row.x : 10, false)));
    }
}

TEST_F(RenderTest, OpacityAppliesToTheLayerAndItsSublayersAsOneGroup) {
    auto root = box({0, 0, 100, 100}, Color::white());
    auto group = box({0, 0, 100, 100}, Color::clear());
    group->setOpacity(0.5);
    group->addSublayer(box({10, 10, 50, 50}, Color::red()));
    group->addSublayer(box({40, 40, 50, 50}, Color::blue()));
    root->addSublayer(group);

    kit::ImagePtr image = kit::renderLayer(*root, 1, true);
    expectColor(*image, 50, 50, Color::rgba(0.5, 0.5, 1.0));  // no red shows through the blue
    expectColor(*image, 20, 20, Color::rgba(1.0, 0.5, 0.5));
    expectColor(*image, 95, 5, Color::white());

    // An animated opacity is drawn at its presentation value.
    kit::BasicAnimation fade("opacity");
    fade.setFromValue(0.0);
    fade.setToValue(1.0);
    fade.setDuration(1);
    group->addAnimation(fade, "fade");
    image = kit::renderLayer(*root, 1, true, now() + 0.25);
    expectColor(*image, 50, 50, Color::rgba(0.75, 0.75, 1.0));
}

TEST_F(RenderTest, HiddenLayersAndGradients) {
    auto root = box({0, 0, 100, 100}, Color::clear());
    auto gradient = kit::GradientLayer::make();
    gradient->setFrame({0, 0, 100, 100});
    gradient->setColors({Color::red(), Color::blue()});
    root->addSublayer(gradient);
    auto hidden = box({0, 0, 100, 100}, Color::green());
    hidden->setHidden(true);
    root->addSublayer(hidden);

    kit::ImagePtr image = kit::renderLayer(*root, 1);
    expectColor(*image, 50, 0, Color::rgba(1, 0, 0), 0.03);
    expectColor(*image, 50, 50, Color::rgba(0.5, 0, 0.5), 0.03);
    expectColor(*image, 50, 99, Color::rgba(0, 0, 1), 0.03);
}

// Text drawn through a layer's draw handler: runs of two sizes, with the spaces between them kept
// exactly as given.
TEST_F(RenderTest, RichTextRunsAtTwoSizesKeepTheirSpaces) {
    // Splits the ink (dark pixels) into the small run and the large one: the large run is the
    // ink that rises well above the small run's height over the common baseline.
    struct Ink {
        int smallLeft = -1, smallTop = -1, bigLeft = -1, bigTop = -1, baseline = -1;
    };
    auto inkOf = [](const kit::Image& image) {
        auto dark = [&](int x, int y) {
            const Color c = pixel(image, x, y);
            return c.a > 0.5 && c.r < 0.5;
        };
        Ink ink;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (dark(x, y)) ink.baseline = y;
        const int tallLine = ink.baseline - 15;
        for (int x = 0; x < image.pixelWidth() && ink.bigLeft < 0; ++x)
            for (int y = 0; y < image.pixelHeight(); ++y)
                if (dark(x, y)) {
                    if (y < tallLine) {
                        ink.bigLeft = x;
                        ink.bigTop = y;
                        break;
                    }
                    if (ink.smallLeft < 0) ink.smallLeft = x;
                    if (ink.smallTop < 0 || y < ink.smallTop) ink.smallTop = y;
                }
        return ink;
    };
    auto render = [&](const std::string& markup) {
        auto label = box({0, 0, 300, 60}, Color::white());
        kit::RichText text = kit::RichText::parse(markup);
        label->setDrawHandler([text](cairo_t* cr, const Rect& bounds) {
            kit::TextStyle style;
            style.font = kit::Font::systemFont(12);
            style.color = Color::black();
            text.draw(cr, bounds, style);
        });
        return kit::renderLayer(*label, 1);
    };
    const Ink one = inkOf(*render("<font size=12>ab</font> <font size=36>X</font>"));
    const Ink three = inkOf(*render("<font size=12>ab</font>   <font size=36>X</font>"));

    ASSERT_GE(one.smallLeft, 0);
    ASSERT_GE(one.bigLeft, one.smallLeft);
    ASSERT_GE(three.bigLeft, 0);
    // The large run stands about three times as tall as the small one on the same baseline.
    const double smallHeight = one.baseline - one.smallTop + 1;
    const double bigHeight = one.baseline - one.bigTop + 1;
    EXPECT_GT(bigHeight, 2.5 * smallHeight);
    // Two more spaces move the large run right by two space widths of the default size.
    const double twoSpaces = kit::measureText("a  b", kit::Font::systemFont(12)).width -
                             kit::measureText("ab", kit::Font::systemFont(12)).width;
    EXPECT_GT(twoSpaces, 3);
    EXPECT_NEAR(three.bigLeft - one.bigLeft, twoSpaces, 1.5);
    EXPECT_EQ(three.smallLeft, one.smallLeft);
}

// The largest difference of a channel between two pictures of the same size (0-255).
int mostApart(const kit::Image& a, const kit::Image& b) {
    EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
    EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
    int most = 0;
    for (int y = 0; y < std::min(a.pixelHeight(), b.pixelHeight()); ++y) {
        const auto* pa = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(a.surface()) + y * cairo_image_surface_get_stride(a.surface()));
        const auto* pb = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(b.surface()) + y * cairo_image_surface_get_stride(b.surface()));
        for (int x = 0; x < std::min(a.pixelWidth(), b.pixelWidth()); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((pa[x] >> shift) & 255) -
                                               int((pb[x] >> shift) & 255)));
    }
    return most;
}

// A disc filled under a ring whose stroke grows, drawn again and again at one moment (from the
// second drawing on, the fill and the stroke are painted through their kept coverage), then
// changed: each picture after the change is the one a new layer in the same state draws, whose
// fill and stroke are rasterised directly.
TEST_F(RenderTest, AStillFillDrawnAgainShowsEveryChange) {
    struct State {
        kit::Path path = kit::Path::arc({30, 30}, 20, -M_PI / 2, 3 * M_PI / 2, true);
        Color fill = Color::rgba(0.9, 0.8, 0.1, 1);
        bool evenOdd = false;
        Point position = {30, 30};
        double scale = 2;
        Color stroke = Color::rgba(0.1, 0.2, 0.8, 1);
        double lineWidth = 6;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        double at = 4;  // seconds into the stroke's growth (10 seconds long)
    };
    auto makeShape = [](const State& s) {
        auto shape = kit::ShapeLayer::make();
        shape->setBounds({0, 0, 60, 60});
        shape->setPosition(s.position);
        shape->setPath(s.path);
        shape->setFillColor(s.fill);
        shape->setFillRuleEvenOdd(s.evenOdd);
        shape->setStrokeColor(s.stroke);
        shape->setLineWidth(s.lineWidth);
        shape->setLineCap(s.cap);
        kit::BasicAnimation grow("strokeEnd");
        grow.setFromValue(0.0);
        grow.setToValue(1.0);
        grow.setDuration(10);
        shape->addAnimation(grow, "grow");
        return shape;
    };
    auto scene = [](const LayerPtr& shape) {
        LayerPtr root = box({0, 0, 70, 70}, Color::white());
        root->addSublayer(shape);
        return root;
    };
    kit::Path rings = kit::Path::arc({30, 30}, 25, 0, 2 * M_PI, true);
    rings.addPath(kit::Path::arc({30, 30}, 12, 0, 2 * M_PI, true));

    struct Change {
        const char* name;
        std::function<void(State&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](State&) {}},
        {"another path", [&](State& s) { s.path = kit::Path::ellipse({8, 12, 44, 30}); }},
        {"a third of a pixel to the right", [](State& s) { s.position.x += 1.0 / 6; }},
        {"another scale", [](State& s) { s.scale = 3; }},
        {"another colour", [](State& s) { s.fill = Color::rgba(0.2, 0.7, 0.3, 0.6); }},
        {"the even-odd rule on two rings",
         [&](State& s) {
             s.path = rings;
             s.evenOdd = true;
         }},
        {"the stroke grown on", [](State& s) { s.at = 6.5; }},
        {"the stroke grown whole", [](State& s) { s.at = 20; }},
        {"a wider stroke", [](State& s) { s.lineWidth = 9; }},
        {"round caps", [](State& s) { s.cap = CAIRO_LINE_CAP_ROUND; }},
        {"another stroke colour", [](State& s) { s.stroke = Color::rgba(0.8, 0.1, 0.5, 0.7); }},
        {"the stroke of the fill's colour", [](State& s) { s.stroke = s.fill; }},
        {"the stroke of the fill's colour, translucent",
         [](State& s) { s.stroke = s.fill = Color::rgba(0.2, 0.7, 0.3, 0.6); }},
    };
    const double start = now();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        State state;
        auto shape = makeShape(state);
        LayerPtr root = scene(shape);
        for (int i = 0; i < 3; ++i) kit::renderLayer(*root, state.scale, false, start + state.at);

        const State before = state;
        change.apply(state);
        auto samePath = [](const kit::Path& a, const kit::Path& b) {
            return std::equal(a.elements().begin(), a.elements().end(), b.elements().begin(),
                              b.elements().end(), [](const auto& x, const auto& y) {
                                  return x.type == y.type && x.points[0] == y.points[0] &&
                                         x.points[1] == y.points[1] && x.points[2] == y.points[2];
                              });
        };
        if (!samePath(state.path, before.path)) shape->setPath(state.path);
        if (state.evenOdd != before.evenOdd) shape->setFillRuleEvenOdd(state.evenOdd);
        if (state.position.x != before.position.x) shape->setPosition(state.position);
        if (state.fill != before.fill) shape->setFillColor(state.fill);
        if (state.stroke != before.stroke) shape->setStrokeColor(state.stroke);
        if (state.lineWidth != before.lineWidth) shape->setLineWidth(state.lineWidth);
        if (state.cap != before.cap) shape->setLineCap(state.cap);

        const double time = start + state.at;
        kit::ImagePtr fresh = kit::renderLayer(*scene(makeShape(state)), state.scale, false, time);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "drawing " << i << " after the change");
            EXPECT_LE(mostApart(*kit::renderLayer(*root, state.scale, false, time), *fresh), 2);
        }
    }
}

}  // namespace
