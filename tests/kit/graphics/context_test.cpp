#include "kit/graphics/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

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

// The ink bands of a bitmap hold every pixel that is not wholly transparent, and leave out a
// good share of it only when its empty parts are large.
TEST(InkBandsTest, HoldEveryInkedPixel) {
    const struct {
        const char* name;
        std::function<void(ImageContext&)> draw;
        bool worthClipping;
    } cases[] = {
        {"nothing", [](ImageContext&) {}, true},
        {"a disc", [](ImageContext& c) { c.fillPath(Path::ellipse({0, 0, 100, 100}), Color::red()); },
         true},
        {"all over, faintly",
         [](ImageContext& c) { c.fillRect({0, 0, 100, 100}, Color::rgba(0, 0, 0, 0.01)); }, false},
        {"one pixel in each corner",
         [](ImageContext& c) {
             for (Rect r : {Rect(0, 0, 1, 1), Rect(99, 0, 1, 1), Rect(0, 99, 1, 1),
                            Rect(99, 99, 1, 1)})
                 c.fillRect(r, Color::blue());
         },
         true},
        {"a thin frame all round",
         [](ImageContext& c) { c.strokePath(Path::rect({0.5, 0.5, 99, 99}), Color::green()); },
         false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ImageContext ctx({100, 100}, false, 1);
        t.draw(ctx);
        kit::ImagePtr image = ctx.image();
        cairo_surface_t* pixels = image->surface();
        const kit::InkBands bands = kit::inkBandsOf(pixels);
        EXPECT_EQ(bands.worthClipping, t.worthClipping);
        const unsigned char* data = cairo_image_surface_get_data(pixels);
        const int stride = cairo_image_surface_get_stride(pixels);
        ASSERT_EQ(bands.rows.size(), 100u);
        for (int y = 0; y < 100; ++y) {
            int first = 100, last = -1;  // each row's ink, exactly
            for (int x = 0; x < 100; ++x) {
                if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) == 0) continue;
                first = std::min(first, x);
                last = x;
                const bool held = std::any_of(bands.boxes.begin(), bands.boxes.end(), [&](auto& b) {
                    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
                });
                ASSERT_TRUE(held) << "pixel " << x << ", " << y;
            }
            if (last < 0) {
                EXPECT_GT(bands.rows[y].first, bands.rows[y].last) << "row " << y;
            } else {
                EXPECT_EQ(bands.rows[y].first, first) << "row " << y;
                EXPECT_EQ(bands.rows[y].last, last) << "row " << y;
            }
        }
    }
}
