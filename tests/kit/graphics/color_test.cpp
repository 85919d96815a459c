#include "kit/graphics/color.h"

#include <gtest/gtest.h>

#include "pixels.h"

using kit::Color;
using kit::colorWithHexString;

namespace {

TEST(HexColorTest, AcceptedAndRejectedTexts) {
    const Color grey1a = Color::rgba(0x1a / 255.0, 0x1a / 255.0, 0x1a / 255.0);
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {
        {"  #1a1a1a \n", grey1a},
        {"#1A1A1A", grey1a},
        {"1a1a1a", grey1a},
        {"0x1a1a1a", grey1a},
        {"0X#1a1a1a", grey1a},
        {"\t0XFF8A66\r\n", Color::rgba(1, 0x8a / 255.0, 0x66 / 255.0)},
        {"ffb902", Color::rgba(1, 0xb9 / 255.0, 0x02 / 255.0)},
        {"#FFF", Color::clear()},     // too short
        {"1234567", Color::clear()},  // seven digits
        {"#12345", Color::clear()},   // five digits after the "#"
        {"0x1a1a1a1a", Color::clear()},
        {"", Color::clear()},
        {"#1a1a1a#", Color::clear()},
        // A group that does not start with a hex digit reads as 0; the reader stops at the first
        // non-digit of a group.
        {"zz1a1a", Color::rgba(0, 0x1a / 255.0, 0x1a / 255.0)},
        {"1z1a1a", Color::rgba(1 / 255.0, 0x1a / 255.0, 0x1a / 255.0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorWithHexString(c.text), c.expected) << "text: '" << c.text << "'";
}

TEST(HexColorTest, AlphaIsApplied) {
    EXPECT_EQ(colorWithHexString("000000", 0.5), Color::rgba(0, 0, 0, 0.5));
    EXPECT_EQ(colorWithHexString("#FFFFFF", 0.7), Color::white(1, 0.7));
    // Not a colour: clear whatever the alpha.
    EXPECT_EQ(colorWithHexString("#FFF", 0.7), Color::clear());
}

TEST(ColorTest, Constructors) {
    EXPECT_EQ(Color::white(0.5, 0.25), Color::rgba(0.5, 0.5, 0.5, 0.25));
    EXPECT_EQ(Color::red().withAlpha(0.3), Color::rgba(1, 0, 0, 0.3));
    EXPECT_TRUE(Color::clear().isClear());
    EXPECT_FALSE(Color::black().isClear());
}

}  // namespace
