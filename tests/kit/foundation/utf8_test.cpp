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

TEST(Utf8Test, APrefixEndsBetweenCharacters) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string prefix;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"网络错误", 6, "网络"},  // at a boundary
        {"网络错误", 7, "网络"},  // one byte into 错
        {"网络错误", 8, "网络"},  // two bytes into 错
        {"a🎲b", 4, "a"},         // inside a four-byte character
        {"a🎲b", 5, "a🎲"},
        {"网", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::utf8Prefix(c.text, c.maxBytes), c.prefix)
            << testing::PrintToString(c.text) << " " << c.maxBytes;
    }
}

}  // namespace
