#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>

#include "ui/DataConverting.h"

namespace {

using kit::Json;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(DataConvertingTest, Conversions) {
    struct Case {
        Json value;
        int64_t i;
        double d;
        bool b;
    };
    const Case cases[] = {
        {"12abc", 12, 12.0, true},
        {"  -7.5e1x", -7, -75.0, true},
        {"+0003", 3, 3.0, true},
        {"abc", 0, 0.0, false},
        {"", 0, 0.0, false},
        {"true", 0, 0.0, true},
        {"no", 0, 0.0, false},
        {"YES", 0, 0.0, true},
        {"0", 0, 0.0, false},
        {" -00t", 0, 0.0, true},
        {3.9, 3, 3.9, true},
        {-3.9, -3, -3.9, true},
        {0.0, 0, 0.0, false},
        {2, 2, 2.0, true},
        {0, 0, 0.0, false},
        {true, 1, 1.0, true},
        {false, 0, 0.0, false},
        {nullptr, 0, 0.0, false},
        {Json::array({1, 2}), 0, 0.0, false},
        {Json::object({{"a", 1}}), 0, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intData(c.value), c.i) << c.value.dump();
        EXPECT_DOUBLE_EQ(doubleData(c.value), c.d) << c.value.dump();
        EXPECT_EQ(boolData(c.value), c.b) << c.value.dump();
    }
}

TEST(DataConvertingTest, MissingValuesAndKeys) {
    EXPECT_EQ(intData(nullptr), 0);
    EXPECT_EQ(doubleData(nullptr), 0.0);
    EXPECT_FALSE(boolData(nullptr));

    const Json obj = {{"n", "42"}, {"f", 1.5}, {"on", "t"}};
    EXPECT_EQ(intData(obj, "n"), 42);
    EXPECT_EQ(intData(obj, "missing"), 0);
    EXPECT_DOUBLE_EQ(doubleData(obj, "f"), 1.5);
    EXPECT_TRUE(boolData(obj, "on"));
    EXPECT_FALSE(boolData(obj, "missing"));
    EXPECT_EQ(intData(Json::array({1}), "n"), 0);  // not an object
    EXPECT_EQ(intData(Json("x"), "n"), 0);
}

// Numbers beyond the integer range, NaN and infinities saturate or give 0, without undefined
// behaviour.
TEST(DataConvertingTest, ExtremeNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(intData(Json(nan)), 0);
    EXPECT_EQ(intData(Json(inf)), kMax);
    EXPECT_EQ(intData(Json(-inf)), kMin);
    EXPECT_EQ(intData(Json(1e300)), kMax);
    EXPECT_EQ(intData(Json(-1e300)), kMin);
    EXPECT_EQ(intData(Json(std::numeric_limits<uint64_t>::max())), kMax);
    EXPECT_EQ(intData(Json(kMin)), kMin);
    EXPECT_EQ(intData(Json("99999999999999999999999")), kMax);
    EXPECT_EQ(intData(Json("-99999999999999999999999")), kMin);
    EXPECT_TRUE(std::isnan(doubleData(Json(nan))));
    EXPECT_EQ(doubleData(Json(inf)), inf);
    EXPECT_DOUBLE_EQ(doubleData(Json(std::numeric_limits<uint64_t>::max())),
                     18446744073709551615.0);
    EXPECT_TRUE(boolData(Json(inf)));
    EXPECT_TRUE(boolData(Json(std::numeric_limits<uint64_t>::max())));
    // Parsed from reply text, out-of-range integers arrive as floating-point numbers.
    EXPECT_EQ(intData(Json::parse("[123456789012345678901234567890]")[0]), kMax);
}

// A comma as the locale's decimal separator does not change how texts are read.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(DataConvertingTest, DoubleDataIgnoresTheLocale) {
    const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
    const std::locale savedCpp;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));

    EXPECT_DOUBLE_EQ(doubleData(Json("3.25")), 3.25);
    EXPECT_DOUBLE_EQ(doubleData(Json("3,25")), 3.0);
    EXPECT_DOUBLE_EQ(doubleData(Json("-1.5e2")), -150.0);

    std::locale::global(savedCpp);
    std::setlocale(LC_NUMERIC, savedC.c_str());
}

}  // namespace
