// Paint layers: strokes kept in a bitmap at device pixels, drawn once each.
#include "kit/ui/paint_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/graphics/context.h"
#include "kit/ui/render.h"
#include "support/virtual_time.h"

namespace {

using kit::Color;
using kit::Point;

// The alpha of a pixel, 0...255.
int alphaAt(const kit::Image& image, int x, int y) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return int(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
}

kit::PaintLayerPtr paintLayer(double scale) {
    auto layer = kit::PaintLayer::make();
    layer->setFrame({0, 0, 100, 100});
    layer->setContentsScale(scale);
    layer->setLineWidth(20);
    layer->setLineCap(CAIRO_LINE_CAP_ROUND);
    layer->setLineJoin(CAIRO_LINE_JOIN_ROUND);
    return layer;
}

class PaintLayerTest : public pgtest::VirtualTimeTest {};

// A finger's path painted move by move, with moves far apart, draws the same line as the whole
// path stroked at once at the same device scale: no gaps, no seams at the joints, sharp edges.
TEST_F(PaintLayerTest, SegmentsPaintedOneByOneMatchTheWholePathAtDevicePixels) {
    const double scale = 3;
    const Point points[] = {{10, 10}, {60, 20}, {30, 70}, {90, 90}, {85, 30}};
    auto layer = paintLayer(scale);
    kit::Path whole;
    whole.moveTo(points[0]);
    for (size_t i = 1; i < std::size(points); ++i) {
        layer->strokeLine(points[i - 1], points[i]);
        whole.lineTo(points[i]);
    }

    kit::ImageContext reference({100, 100}, false, scale);
    kit::StrokeStyle style;
    style.lineWidth = 20;
    style.cap = CAIRO_LINE_CAP_ROUND;
    style.join = CAIRO_LINE_JOIN_ROUND;
    reference.strokePath(whole, Color::black(), style);
    kit::ImagePtr want = reference.image();
    kit::ImagePtr got = kit::renderLayer(*layer, scale);

    ASSERT_EQ(got->pixelWidth(), 300);
    // Every pixel well inside the line (its neighbours too) is wholly painted and every pixel well
    // off it untouched; only antialiased edge pixels may differ, where two caps overlap.
    auto all = [&](int x, int y, int alpha) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, 299), py = std::clamp(y + dy, 0, 299);
                if (alphaAt(*want, px, py) != alpha) return false;
            }
        return true;
    };
    int gaps = 0, spills = 0, worst = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const int g = alphaAt(*got, x, y);
            gaps += all(x, y, 255) && g != 255;
            spills += all(x, y, 0) && g != 0;
            worst = std::max(worst, std::abs(g - alphaAt(*want, x, y)));
        }
    }
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(spills, 0);
    EXPECT_LE(worst, 96);                           // less than half a pixel's coverage
    EXPECT_EQ(alphaAt(*got, 35 * 3, 15 * 3), 255);  // on the first segment
    EXPECT_EQ(alphaAt(*got, 5, 295), 0);            // far from every stroke
}

// A picture masked by a painting goes straight through the coverage; anything else drawn in the
// layer takes the general way. Both show the same.
TEST_F(PaintLayerTest, AsAMaskItShowsWhatLiesUnderTheStrokesOnly) {
    kit::ImageContext green({10, 10}, true, 1);
    green.fillRect({0, 0, 10, 10}, Color::green());
    for (bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "a picture" : "a background");
        auto root = kit::Layer::make();
        root->setFrame({0, 0, 120, 120});
        auto card = kit::Layer::make();
        card->setFrame({10, 10, 100, 100});
        if (picture) {
            card->setContents(green.image());
        } else {
            card->setBackgroundColor(Color::green());
        }
        auto mask = paintLayer(2);
        mask->strokeLine({20, 50}, {80, 50});
        card->setMask(mask);
        root->addSublayer(card);

        kit::ImagePtr image = kit::renderLayer(*root, 2);
        EXPECT_EQ(alphaAt(*image, 120, 120), 255);  // (50, 50) of the card: under the stroke
        EXPECT_EQ(alphaAt(*image, 42, 120), 255);   // (11, 50): the round cap
        EXPECT_EQ(alphaAt(*image, 120, 160), 0);    // (50, 70): beside it
        EXPECT_EQ(image->colorAtPoint({60, 60}).g, 1);
        EXPECT_DOUBLE_EQ(mask->coverageAtPoint({50, 50}), 1);
        EXPECT_DOUBLE_EQ(mask->coverageAtPoint({50, 70}), 0);
    }
}

TEST_F(PaintLayerTest, ClearingOrResizingStartsAnEmptyPaintingAndADotNeedsARoundCap) {
    auto layer = paintLayer(2);
    EXPECT_TRUE(layer->isEmpty());
    layer->strokeLine({50, 50}, {50, 50});  // a tap with a round cap is a dot
    EXPECT_FALSE(layer->isEmpty());
    EXPECT_DOUBLE_EQ(layer->coverageAtPoint({55, 50}), 1);

    layer->clear();
    EXPECT_TRUE(layer->isEmpty());
    EXPECT_DOUBLE_EQ(layer->coverageAtPoint({50, 50}), 0);

    layer->strokeLine({10, 10}, {90, 10});
    layer->setBounds({0, 0, 200, 200});
    layer->strokeLine({150, 150}, {150, 150});
    EXPECT_DOUBLE_EQ(layer->coverageAtPoint({50, 10}), 0);  // the old painting is gone
    EXPECT_DOUBLE_EQ(layer->coverageAtPoint({150, 150}), 1);

    layer->setLineCap(CAIRO_LINE_CAP_BUTT);
    layer->clear();
    layer->strokeLine({50, 50}, {50, 50});
    EXPECT_DOUBLE_EQ(layer->coverageAtPoint({50, 50}), 0);
}

}  // namespace
