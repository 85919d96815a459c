#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/json.h"
#include "net/Hexadecimal.h"
#include "net/JSONStringEscapeCharacterEliminating.h"

namespace {

kit::Json parseCleaned(const std::string& reply) {
    auto cleaned = eliminateEscapeCharacter(reply);
    if (!cleaned) return kit::Json::value_t::discarded;
    return kit::Json::parse(*cleaned, nullptr, /*allow_exceptions=*/false);
}

TEST(ReplyCleaningTest, StringValuesParseAfterCleaning) {
    struct Case {
        std::string reply;
        std::string value;  // of "a"
    };
    const Case cases[] = {
        {"{\"a\":\"x\ny\"}", "x\ny"},                    // raw line feed becomes an escape
        {"{\"a\":\"x\t\ry\x01\x1f\"}", "xy"},            // other control characters go
        {"{\"a\":\"x\\&quot;y\"}", "x\"y"},              // \&quot; -> escaped quote
        {"{\"a\":\"it\\'s\"}", "it's"},                  // \' -> '
        {"{\"a\":\"http:\\/\\/h\\/p\"}", "http://h/p"},  // \/ -> /
        {"{\"a\":\"c:\\\\/d\"}", "c:\\/d"},              // a backslash pair stays before "/"
        {"{\"a\":\"中 文\"}", "中 文"},
    };
    for (const auto& c : cases) {
        const kit::Json json = parseCleaned(c.reply);
        ASSERT_TRUE(json.is_object()) << c.reply;
        EXPECT_EQ(json["a"].get<std::string>(), c.value) << c.reply;
    }
}

TEST(ReplyCleaningTest, TextLevelRules) {
    EXPECT_FALSE(eliminateEscapeCharacter("").has_value());
    EXPECT_EQ(eliminateEscapeCharacter("abc\\\\\\"), "abc");  // trailing backslashes go
    EXPECT_EQ(eliminateEscapeCharacter("\\abc"), "abc");      // and leading ones
    EXPECT_EQ(eliminateEscapeCharacter("a\\\\b"), "a\\\\b");
    EXPECT_EQ(eliminateEscapeCharacter(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(eliminateEscapeCharacter("\t\r"), "");
    EXPECT_EQ(removeErrorEscapeCharacter("\\/\\'\\&quot;"), "/'\\\"");
}

TEST(ReplyCleaningTest, RepliesLaidOutOverLinesNoLongerParse) {
    EXPECT_TRUE(parseCleaned("{\n\"a\": 1\n}").is_discarded());
    EXPECT_TRUE(parseCleaned("{\"a\": 1}").is_object());
}

TEST(HexadecimalTest, ReadsGroupsOfTwoDigits) {
    EXPECT_EQ(stringFromHexString("0x41"), "A");
    EXPECT_EQ(stringFromHexString("0x410x42"), "AB");
    EXPECT_EQ(stringFromHexString("0x0a"), "\n");
    EXPECT_EQ(stringFromHexString("0xe9"), "\xc3\xa9");  // U+00E9
    EXPECT_EQ(stringFromHexString("0x4"), std::string("\x04"));
    EXPECT_FALSE(stringFromHexString("0x").has_value());
    EXPECT_FALSE(stringFromHexString("").has_value());
}

TEST(HexadecimalTest, WritesUtf16Units) {
    EXPECT_EQ(stringToHex("A\n中"), "0x410xa0x4e2d");
    EXPECT_EQ(stringToHex("\xF0\x9F\x98\x80"), "0xd83d0xde00");  // U+1F600, a surrogate pair
    EXPECT_EQ(stringToHex(""), "");
}

}  // namespace
