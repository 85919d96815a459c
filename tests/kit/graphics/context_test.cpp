#include "kit/graphics/context.h"

#include <gtest/gtest.h>

#include "pixels.h"

using kit::Color;
using kit::Image;
using kit::ImageContext;
using kit::Path;
using kit::Rect;
using kit::Size;
using pgtest::colorNear;

namespace {

TEST(ImageContextTest, StartsTransparentOrOpaqueBlack) {
    ImageContext clear({3, 3}, false, 1);
    EXPECT_TRUE(colorNear(clear.image()->colorAtPixel(1, 1), Color::clear()));
    ImageContext opaque({3, 3}, true, 1);
    EXPECT_TRUE(colorNear(opaque.image()->colorAtPixel(1, 1), Color::black()));
    // Clearing an opaque context leaves black, never holes.
    opaque.fillRect(Rect(0, 0, 3, 3), Color::white());
    opaque.clearRect(Rect(0, 0, 1, 1));
    EXPECT_TRUE(colorNear(opaque.image()->colorAtPixel(0, 0), Color::black()));
    // Translucent paint on an opaque context stays opaque.
    opaque.fillRect(Rect(2, 2, 1, 1), Color::white(1, 0));
    EXPECT_EQ(opaque.image()->colorAtPixel(2, 2).a, 1);
}

TEST(ImageContextTest, ScaleMapsPointsToPixels) {
    double old = kit::screenScale();
    kit::setScreenScale(3);
    ImageContext ctx({10, 5.5}, false, 0);  // the screen's scale
    EXPECT_EQ(ctx.scale(), 3);
    EXPECT_EQ(ctx.pixelWidth(), 30);
    EXPECT_EQ(ctx.pixelHeight(), 17);  // rounded up
    kit::setScreenScale(old);

    ctx.fillRect(Rect(2, 1, 1, 1), Color::red());
    auto image = ctx.image();
    EXPECT_EQ(image->scale(), 3);
    EXPECT_TRUE(colorNear(image->colorAtPixel(6, 3), Color::red()));
    EXPECT_TRUE(colorNear(image->colorAtPixel(8, 5), Color::red()));
    EXPECT_TRUE(colorNear(image->colorAtPixel(9, 3), Color::clear()));
    EXPECT_TRUE(colorNear(image->colorAtPixel(5, 3), Color::clear()));
}

TEST(ImageContextTest, ImageIsASnapshot) {
    ImageContext ctx({2, 2}, false, 1);
    ctx.fillRect(Rect(0, 0, 2, 2), Color::red());
    auto first = ctx.image();
    ctx.fillRect(Rect(0, 0, 2, 2), Color::blue());
    EXPECT_TRUE(colorNear(first->colorAtPixel(0, 0), Color::red()));
    EXPECT_TRUE(colorNear(ctx.image()->colorAtPixel(0, 0), Color::blue()));
}

TEST(ImageContextTest, DrawsImagesStretchedAndAtTheirSize) {
    auto dot = Image::imageWithColor(Color::green());
    ImageContext ctx({20, 20}, false, 2);
    ctx.drawImage(*dot, Rect(5, 5, 10, 2));
    ctx.drawImage(*dot, kit::Point(0, 0));  // 1 × 1 point
    ctx.drawImage(*dot, Rect(18, 18, 2, 2), 0.5);
    auto image = ctx.image();
    EXPECT_TRUE(colorNear(image->colorAtPoint({14.9, 6.9}), Color::green()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({15.1, 6}), Color::clear()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({0.9, 0.9}), Color::green()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({1.1, 0.5}), Color::clear()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({19, 19}), Color::green().withAlpha(0.5)));
}

TEST(ImageContextTest, ShareCardCornersStayUnpainted) {
    // A white card with rounded corners in an opaque context, a picture inset by 8 points.
    auto shot = Image::imageWithColor(Color::red());
    Size card(391, 771);
    ImageContext ctx(card, true, 2);
    ctx.fillPath(Path::roundedRect(Rect({0, 0}, card), 5), Color::white());
    ctx.drawImage(*shot, Rect(8, 8, 375, 667));
    auto image = ctx.image();
    EXPECT_EQ(image->size(), card);
    EXPECT_TRUE(colorNear(image->colorAtPoint({0.2, 0.2}), Color::black()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({390.8, 770.8}), Color::black()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({20, 0.2}), Color::white()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({7, 100}), Color::white()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({8.2, 8.2}), Color::red()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({382.8, 674.8}), Color::red()));
    EXPECT_TRUE(colorNear(image->colorAtPoint({200, 700}), Color::white()));
}

}  // namespace
