#include "kit/foundation/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/foundation/text_number.h"

namespace {

using kit::Value;

TEST(TextNumber, LeadingIntegerSkipsSpaceTakesSignAndSaturates) {
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"7", 7},
        {"3 dice", 3},
        {"abc", 0},
        {"", 0},
        {"  \t\n-42x", -42},
        {"+15", 15},
        {"01", 1},
        {"1\n", 1},
        {"- 5", 0},
        {"--5", 0},
        {"12.9", 12},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", INT64_MIN},
        {"99999999999999999999999999999", INT64_MAX},
        {"-99999999999999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::parseLeadingInteger(c.text), c.expected) << c.text;
}

TEST(TextNumber, LeadingDoubleIsLocaleFreeAndNeverNaN) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"12.5", 12.5},    {" -3.25abc", -3.25}, {".5", 0.5},  {"5.", 5.0},  {"1e3", 1000.0},
        {"2.5E-1x", 0.25}, {"1e", 1.0},          {"1e+", 1.0}, {"abc", 0.0}, {"", 0.0},
        {".", 0.0},        {"-", 0.0},           {"nan", 0.0}, {"inf", 0.0}, {"0x10", 0.0},
        {"1,5", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(kit::parseLeadingDouble(c.text), c.expected) << c.text;
    EXPECT_EQ(kit::parseLeadingDouble("1e999"), HUGE_VAL);
    EXPECT_EQ(kit::parseLeadingDouble("-1e999"), -HUGE_VAL);
    EXPECT_EQ(kit::parseLeadingDouble("1e-99999999999"), 0.0);

    // A locale whose decimal mark is a comma changes nothing.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_DOUBLE_EQ(kit::parseLeadingDouble("12.5"), 12.5);
        setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST(TextNumber, TruncationAndBooleanText) {
    EXPECT_EQ(kit::truncateToInteger(2.9), 2);
    EXPECT_EQ(kit::truncateToInteger(-2.9), -2);
    EXPECT_EQ(kit::truncateToInteger(std::nan("")), 0);
    EXPECT_EQ(kit::truncateToInteger(1e300), INT64_MAX);
    EXPECT_EQ(kit::truncateToInteger(-INFINITY), INT64_MIN);

    for (const char* yes : {"YES", "yes", "true", "T", "1", " +007", "9", "-1"})
        EXPECT_TRUE(kit::parseLeadingBool(yes)) << yes;
    for (const char* no : {"NO", "false", "0", "000", "", " ", "abc", "+", "0.5"})
        EXPECT_FALSE(kit::parseLeadingBool(no)) << no;
}

TEST(Value, ConvertsBetweenNumberTypesAndTexts) {
    EXPECT_EQ(Value(3.9).asInteger(), 3);
    EXPECT_EQ(Value(true).asInteger(), 1);
    EXPECT_EQ(Value("42 apples").asInteger(), 42);
    EXPECT_DOUBLE_EQ(Value(int64_t{7}).asDouble(), 7.0);
    EXPECT_DOUBLE_EQ(Value("2.5").asDouble(), 2.5);
    EXPECT_TRUE(Value(0.1).asBool());
    EXPECT_FALSE(Value(std::nan("")).asBool());
    EXPECT_TRUE(Value("Yes").asBool());
    EXPECT_FALSE(Value(Value::Array{Value(1)}).asBool());
    EXPECT_EQ(Value(Value::Array{}).asInteger(), 0);
    // Exact accessors never convert.
    EXPECT_EQ(Value(12).asString(), "");
    EXPECT_TRUE(Value("x").asArray().empty());
}

TEST(Value, DictionaryAndArrayLookUpsAreSafeOnAnyType) {
    Value v(Value::Dictionary{{"a", Value(Value::Array{Value(1), Value("two")})}, {"b", Value()}});
    EXPECT_EQ(v["a"].at(1).asString(), "two");
    EXPECT_TRUE(v["a"].at(5).isNull());
    EXPECT_TRUE(v["missing"]["deeper"].isNull());
    EXPECT_TRUE(Value(5)["a"].isNull());
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(v.size(), 2u);

    Value built;
    built.mutableDictionary()["list"].mutableArray().push_back(Value(1.5));
    EXPECT_DOUBLE_EQ(built["list"].at(0).asDouble(), 1.5);
}

TEST(Value, JsonBridgeKeepsTypes) {
    kit::Json j = kit::Json::parse(
        R"({"s":"文本","i":-5,"u":18446744073709551615,"r":1.5,"b":true,"n":null,"a":[1,"x"],"o":{"k":2}})");
    Value v = Value::fromJson(j);
    EXPECT_EQ(v["s"].asString(), "文本");
    EXPECT_TRUE(v["i"].isInteger());
    EXPECT_EQ(v["i"].asInteger(), -5);
    EXPECT_TRUE(v["u"].isReal());  // beyond int64
    EXPECT_TRUE(v["r"].isReal());
    EXPECT_TRUE(v["b"].isBool());
    EXPECT_TRUE(v["n"].isNull());
    EXPECT_EQ(v["a"].at(1).asString(), "x");
    EXPECT_EQ(v["o"]["k"].asInteger(), 2);

    kit::Json back = v.toJson();
    EXPECT_EQ(back["i"], -5);
    EXPECT_EQ(back["o"]["k"], 2);
    EXPECT_EQ(Value::data("hi").toJson(), "aGk=");
}

}  // namespace
