/*
 * Tests text measurement, rich-text markup parsing and text drawing. Measurement tests compare the
 * sizes returned by measureText and RichText::measure against one another. Drawing tests render
 * into an ImageContext or a cairo surface and use pixelBox to find the box of pixels that pass a
 * colour test. Those boxes are in pixels, so their expected positions scale with the context's
 * scale. The last test compares a direct bitmap render with a replayed cairo recording, channel by
 * channel.
 */
#include "kit/graphics/text.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "kit/graphics/context.h"
#include "pixels.h"

using kit::Color;
using kit::Font;
using kit::ImageContext;
using kit::Rect;
using kit::RichText;
using kit::Size;
using kit::TextAlignment;
using kit::TextRun;
using kit::TextStyle;
using pgtest::pixelBox;

namespace {

// Matches the score run's colour, '#FFB902', in resultLine.
const Color kGold = kit::colorWithHexString("FFB902");

// Builds three font runs: white 18-point text, a 40-point gold score with the given blanks before
// it and two after it, and white text again. resultLine(12, "  ") gives the gold run "  12  ".
std::string resultLine(int score, const char* scoreFormatBlanksBefore) {
    return std::string("<font size=18 color='#FFFFFF'>抢到</font>") +
           "<font size=40 color='#FFB902'>" + scoreFormatBlanksBefore + std::to_string(score) +
           "  </font>" + "<font size=18 color='#FFFFFF'>个红包</font>";
}

TEST(TextMeasureTest, WhiteSpaceCountsAndEmptyIsZero) {
    Font font = Font::systemFont(17);
    // "a  b" must measure wider than "a b", so repeated spaces are kept rather than collapsed.
    Size one = kit::measureText("a b", font);
    Size two = kit::measureText("a  b", font);
    EXPECT_GT(two.width, one.width);
    EXPECT_GT(one.height, 17);
    // Empty text measures exactly zero by zero, not one empty line.
    EXPECT_EQ(kit::measureText("", font), Size(0, 0));
    // Bigger and bolder type is wider.
    EXPECT_GT(kit::measureText("abc", Font::systemFont(30)).width,
              kit::measureText("abc", font).width);
    // GE rather than GT: bold need only be no narrower.
    EXPECT_GE(kit::measureText("abc", Font::boldSystemFont(17)).width,
              kit::measureText("abc", font).width);
}

TEST(TextMeasureTest, ChineseWrapsWithinTheWidthAndLineLimit) {
    Font font = Font::systemFont(12);
    const char* text = "洗牌完毕，点击左上角瞄牌洗牌完毕，点击左上角瞄牌";
    // Unlimited width keeps the 24 characters on one line, so the height matches a single
    // character's.
    Size oneLine = kit::measureText(text, font);
    Size lineHeight = kit::measureText("洗", font);
    EXPECT_NEAR(oneLine.height, lineHeight.height, 1);
    EXPECT_GT(oneLine.width, 200);

    Size wrapped = kit::measureText(text, font, 100);
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.width, 80);  // CJK breaks between characters, so lines fill up
    // Over 200 wide on one line, the text needs at least three lines at width 100; the -3 is
    // slack.
    EXPECT_GE(wrapped.height, 3 * lineHeight.height - 3);

    // A limit of two lines caps the height even though the text needs more.
    Size twoLines = kit::measureText(text, font, 100, 2);
    EXPECT_NEAR(twoLines.height, 2 * lineHeight.height, 3);
    // With TruncateTail and one line, the text is cut to fit the width instead of wrapping.
    Size truncated = kit::measureText(text, font, 100, 1, kit::LineBreakMode::TruncateTail);
    EXPECT_NEAR(truncated.height, lineHeight.height, 1);
    EXPECT_LE(truncated.width, 100);
}

TEST(RichTextTest, ParsesRunsKeepingWhiteSpace) {
    RichText text = RichText::parse(resultLine(12, "  "));
    ASSERT_EQ(text.runs().size(), 3u);
    // A TextRun is text, size and colour; the white 18 comes from the first font tag.
    EXPECT_EQ(text.runs()[0], (TextRun{"抢到", 18.0, Color::white()}));
    // The blanks on both sides of the score stay inside the gold run.
    EXPECT_EQ(text.runs()[1], (TextRun{"  12  ", 40.0, kGold}));
    EXPECT_EQ(text.runs()[2], (TextRun{"个红包", 18.0, Color::white()}));
    EXPECT_EQ(text.plainText(), "抢到  12  个红包");
}

TEST(RichTextTest, MarkupVariants) {
    // In the cases, {} leaves size or colour unset. They cover an inner tag that inherits its
    // outer colour, tag names in any case, and a stray '<' or an unclosed tag kept as text. They
    // also cover a lone close tag dropped, bad attribute values ignored, empty runs dropped and
    // equal runs merged, and sizes held to 1..1000.
    struct Case {
        const char* markup;
        std::vector<TextRun> runs;
    } cases[] = {
        {"plain  text ", {{"plain  text ", {}, {}}}},
        {"a<font size=\"20\">b</font>c", {{"a", {}, {}}, {"b", 20.0, {}}, {"c", {}, {}}}},
        {"<FONT color=#ff0000 size=10>x<font size=12>y</font>z</FONT>",
         {{"x", 10.0, Color::red()}, {"y", 12.0, Color::red()}, {"z", 10.0, Color::red()}}},
        {"1 < 2 <b>", {{"1 < 2 <b>", {}, {}}}},
        {"<font size=9", {{"<font size=9", {}, {}}}},
        {"</font>x", {{"x", {}, {}}}},
        {"<font color='nope' size=abc>x</font>", {{"x", {}, {}}}},
        {"<font size=10></font><font size=10>a</font><font size=10>b</font>", {{"ab", 10.0, {}}}},
        {"<font size=2e22>1</font><font size=1001>2</font><font size=0.2>3</font>",
         {{"12", 1000.0, {}}, {"3", 1.0, {}}}},
        {"", {}},
    };
    // 2e22 and 1001 both become 1000 and merge into "12"; 0.2 becomes 1.
    for (const auto& c : cases) EXPECT_EQ(RichText::parse(c.markup).runs(), c.runs) << c.markup;
}

TEST(RichTextTest, MeasuresRunsAtTheirOwnSizes) {
    TextStyle style;
    style.font = Font::systemFont(12);
    // The style supplies the 12-point font for text outside any tag.
    Size twoBlanks = RichText::parse(resultLine(0, "  ")).measure(style);
    Size oneBlank = RichText::parse(resultLine(0, " ")).measure(style);
    EXPECT_GT(twoBlanks.width, oneBlank.width);
    // The 40-point run sets the line's height.
    EXPECT_GT(twoBlanks.height, kit::measureText("0", Font::systemFont(36)).height);
    // Without markup everything is 12-point, so the line is narrower.
    Size small = RichText::parse("抢到0个红包").measure(style);
    EXPECT_LT(small.width, twoBlanks.width);
}

TEST(RichTextTest, DrawsEachRunInItsColour) {
    RichText text = RichText::parse(resultLine(88, "  "));
    TextStyle style;
    style.alignment = TextAlignment::Center;
    // 320 x 50 points at scale 2 gives a 640 x 100 pixel image, so the point centre 160 is pixel
    // 320.
    ImageContext ctx({320, 50}, false, 2);
    text.draw(ctx.cr(), Rect(0, 0, 320, 50), style, kit::VerticalAlignment::Center);
    auto image = ctx.image();
    // A loose 0.08 tolerance lets antialiased gold edges count; white must be nearly pure.
    auto isGold = [](const Color& c) { return c.a > 0.9 && pgtest::near(c, kGold, 0.08); };
    auto isWhite = [](const Color& c) {
        return c.a > 0.9 && c.r > 0.95 && c.g > 0.95 && c.b > 0.95;
    };
    auto gold = pixelBox(*image, isGold);
    auto white = pixelBox(*image, isWhite);
    ASSERT_TRUE(gold);
    ASSERT_TRUE(white);
    // The 40-point gold run is taller than the 18-point white ones.
    EXPECT_GT(gold->height(), white->height());  // the score is the big run
    // White text on both sides of the gold score.
    EXPECT_LT(white->minX(), gold->minX());
    EXPECT_GT(white->maxX(), gold->maxX());
    // Centred horizontally.
    EXPECT_NEAR(white->midX(), 320, 12);
}

TEST(TextDrawTest, AlignmentPlacesTheText) {
    for (TextAlignment alignment :
         {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        TextStyle style;
        style.font = Font::systemFont(20);
        style.alignment = alignment;
        // Scale 1, so pixels equal points: left text starts before 6, centred text is mid near
        // 100, and right text ends past 194 of 200.
        ImageContext ctx({200, 40}, false, 1);
        kit::drawText(ctx.cr(), "瞄牌", Rect(0, 0, 200, 40), style);
        auto box = pixelBox(*ctx.image(), pgtest::opaqueEnough);
        ASSERT_TRUE(box);
        switch (alignment) {
            case TextAlignment::Left:
                EXPECT_LT(box->minX(), 6);
                break;
            case TextAlignment::Center:
                EXPECT_NEAR(box->midX(), 100, 3);
                break;
            case TextAlignment::Right:
                EXPECT_GT(box->maxX(), 194);
                break;
        }
    }
}

TEST(TextDrawTest, HardShadowIsOffset) {
    TextStyle style;
    style.font = Font::systemFont(20);
    style.color = Color::white();
    // A hard shadow offset of (3, 2) points becomes (6, 4) pixels at scale 2.
    style.shadow = kit::TextShadow{Color::black(), Size(3, 2)};
    ImageContext ctx({100, 40}, false, 2);
    kit::drawText(ctx.cr(), "HI", Rect(10, 5, 90, 35), style);
    auto image = ctx.image();
    // Both tests need full opacity, so only the solid cores of the text and the shadow count, not
    // blended edges.
    auto white = pixelBox(*image, [](const Color& c) { return c.a > 0.99 && c.r > 0.99; });
    auto black = pixelBox(*image, [](const Color& c) { return c.a > 0.99 && c.r < 0.01; });
    ASSERT_TRUE(white);
    ASSERT_TRUE(black);
    // The shadow sits under the text shifted right and down, so its box ends further right and
    // lower by the offset.
    EXPECT_NEAR(black->maxX() - white->maxX(), 6, 1);  // 3 points at scale 2
    EXPECT_NEAR(black->maxY() - white->maxY(), 4, 1);
}

TEST(TextDrawTest, LineLimitCutsAndCentringIsVertical) {
    TextStyle style;
    style.font = Font::systemFont(14);
    // The 20 characters could not fit one 60-wide line, so the limit of one line cuts them.
    style.numberOfLines = 1;
    ImageContext ctx({60, 100}, false, 1);
    kit::drawText(ctx.cr(), "一二三四五六七八九十一二三四五六七八九十", Rect(0, 0, 60, 100), style,
                  kit::VerticalAlignment::Center);
    // Alpha above 0.3 ignores faint antialiasing.
    auto box = pixelBox(*ctx.image(), [](const Color& c) { return c.a > 0.3; });
    ASSERT_TRUE(box);
    EXPECT_LT(box->height(), 20);     // one line only
    // Vertical centring puts the single line's middle near 50 of 100.
    EXPECT_NEAR(box->midY(), 50, 4);  // in the middle
    EXPECT_LE(box->maxX(), 60);
}

TEST(TextDrawTest, DrawnTextFitsItsMeasuredSizeAtAnyScale) {
    TextStyle style;
    style.font = Font::systemFont(17);
    const char* text = "再来一把 Again";
    Size size = kit::measureText(text, style);
    for (double scale : {1.0, 2.0, 3.0}) {
        // Margins of 10 on each side; the rect is exactly the measured size.
        ImageContext ctx({size.width + 20, size.height + 20}, false, scale);
        kit::drawText(ctx.cr(), text, Rect(10, 10, size.width, size.height), style);
        auto box = pixelBox(*ctx.image(), [](const Color& c) { return c.a > 0.1; });
        ASSERT_TRUE(box);
        // Pixel positions are divided by the scale to compare in points, with 0.5 slack. At scale
        // 3 the rect starts at pixel 30, and 9.5 allows pixel 28.5.
        EXPECT_GE(box->minX() / scale, 9.5) << scale;
        EXPECT_LE(box->maxX() / scale, 10 + size.width + 0.5) << scale;
        EXPECT_LE(box->maxY() / scale, 10 + size.height + 0.5) << scale;
    }
}

// Text drawn into a recording under a clip that cuts it, or one that is not a rectangle, comes out
// of the replayed recording as drawn straight onto a bitmap under that clip: no glyph loses an edge
// row or column, at any fraction of a pixel.
TEST(TextDrawTest, TextRecordedUnderAClipShowsAsDrawnDirectly) {
    struct Case {
        const char* name;
        double scale;
        std::function<void(cairo_t*)> clip;
        bool shadow;
        // Non-zero also narrows the rect to 40 so the text wraps and the limit has lines to cut.
        int lines = 0;  // a line limit cutting the text (it is given a narrow width)
    };
    // Returns a clip setter; two calls in a row intersect, since cairo_clip intersects with the
    // current clip.
    auto box = [](double x, double y, double w, double h) {
        return [=](cairo_t* cr) {
            cairo_rectangle(cr, x, y, w, h);
            cairo_clip(cr);
        };
    };
    const Case cases[] = {
        {"a box cutting through it on the right", 1, box(0, 0, 45, 60), false},
        {"a box cutting through its top", 1, box(0, 24, 120, 40), false},
        {"a box cutting it on the right within one holding it", 1,
         [&](cairo_t* cr) {
             box(-10, -10, 55, 80)(cr);
             box(0, 10, 120, 40)(cr);
         },
         false},
        {"a round clip holding it all", 1,
         [](cairo_t* cr) {
             cairo_arc(cr, 60, 30, 58, 0, 2 * M_PI);
             cairo_clip(cr);
         },
         false},
        {"a box cutting it and its shadow, at scale 2", 2, box(0, 0, 45, 60), true},
        {"only its first line showing, in a box holding it all", 1, box(0, 0, 120, 60), false, 1},
    };
    TextStyle style;
    style.font = Font::systemFont(15);
    style.color = kit::colorWithHexString("#333333");
    for (const Case& c : cases) {
        // The style is reused across cases, so a shadow set here stays on for the cases after it.
        if (c.shadow) style.shadow = kit::TextShadow{Color::rgba(0.8, 0.1, 0.1, 1), Size(1, 1)};
        style.numberOfLines = c.lines;
        // Surfaces are in pixels: 120 x 60 points at scale 2 gives 240 x 120.
        const int width = int(120 * c.scale), height = int(60 * c.scale);
        // Each fraction moves the text off the pixel grid by that much.
        for (double fraction : {0.0, 0.25, 0.5, 0.75}) {
            SCOPED_TRACE(std::string(c.name) + ", at " + std::to_string(fraction));
            const Rect rect(10 + fraction, 20 + fraction, c.lines ? 40 : 100, 22);
            // The same scale, clip and text calls go to both the direct bitmap and the recording.
            auto draw = [&](cairo_t* cr) {
                cairo_scale(cr, c.scale, c.scale);
                c.clip(cr);
                kit::drawText(cr, "骰子记录 Dice", rect, style, kit::VerticalAlignment::Top);
            };
            cairo_surface_t* direct = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(direct);
            draw(cr);
            cairo_destroy(cr);
            cairo_surface_t* recording =
                cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
            cr = cairo_create(recording);
            draw(cr);
            cairo_destroy(cr);
            cairo_surface_t* replayed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cr = cairo_create(replayed);
            // Replayed at the origin onto a bitmap the size of the direct one, so pixels line up.
            cairo_set_source_surface(cr, recording, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            // Flushing finishes pending drawing before the raw data is read.
            cairo_surface_flush(direct);
            cairo_surface_flush(replayed);
            int most = 0;
            for (int y = 0; y < height; ++y) {
                // Rows are found by stride, which can exceed width * 4.
                const auto* a = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(direct) + y * cairo_image_surface_get_stride(direct));
                const auto* b = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(replayed) +
                    y * cairo_image_surface_get_stride(replayed));
                // Each ARGB32 pixel is one 32-bit word; shifts of 0, 8, 16 and 24 take its four
                // channels.
                for (int x = 0; x < width; ++x)
                    for (int shift = 0; shift < 32; shift += 8)
                        most = std::max(most, std::abs(int((a[x] >> shift) & 255) -
                                                       int((b[x] >> shift) & 255)));
            }
            // No channel of any pixel may differ by more than 2 of 255.
            EXPECT_LE(most, 2);
            cairo_surface_destroy(replayed);
            cairo_surface_destroy(recording);
            cairo_surface_destroy(direct);
        }
    }
}

}  // namespace
