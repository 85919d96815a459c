#include "kit/foundation/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, AcceptsWellFormedAndRejectsEveryKindOfBadSequence) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"网络错误", true},
        {"\xF0\x9F\x8E\xB2", true},      // U+1F3B2, four bytes
        {"\x80", false},                 // stray continuation byte
        {"\xC3", false},                 // cut short
        {"\xC0\xAF", false},             // overlong '/'
        {"\xE0\x80\xAF", false},         // overlong, three bytes
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xE7\xBD\x91\x41", true},      // a CJK character then 'A'
        {"\xE7\xBD\x41", false},         // bad continuation
        {std::string("a\0b", 3), true},  // NUL is a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
