#include "kit/foundation/date_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kit/foundation/module.h"

namespace {

class DateTextTest : public ::testing::Test {
  protected:
    void TearDown() override {
        kit::setTimeZoneForTesting({});
        kit::setLocaleForTesting({});
    }
};

// 2024-02-29 16:05:09 UTC
constexpr double kLeapDay = 1709222709.0;

TEST_F(DateTextTest, FormatsInTheGivenOrCurrentTimeZone) {
    EXPECT_EQ(kit::formatDate(kLeapDay, "yyyy-MM-dd HH:mm:ss", "UTC"), "2024-02-29 16:05:09");
    EXPECT_EQ(kit::formatDate(kLeapDay, "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai"),
              "2024-03-01 00:05:09");
    kit::setTimeZoneForTesting("Asia/Shanghai");
    EXPECT_EQ(kit::currentTimeZone(), "Asia/Shanghai");
    EXPECT_EQ(kit::formatDate(kLeapDay, "MM月dd日 HH:mm"), "03月01日 00:05");
    EXPECT_EQ(kit::formatDate(kLeapDay + 0.25, "HH:mm:ss.SSS"), "00:05:09.250");
    EXPECT_EQ(kit::formatDate(kLeapDay, "EEEE", "", "zh_CN"), "星期五");
    EXPECT_EQ(kit::formatDate(kLeapDay, "EEE, d MMM yyyy", "UTC", "en_US_POSIX"),
              "Thu, 29 Feb 2024");
    // Times that are no numbers, or beyond the calendars, have no text.
    for (double absurd : {-1e15, 1e15, double(NAN), double(-INFINITY)})
        EXPECT_EQ(kit::formatDate(absurd, "yyyy-MM-dd", "UTC"), "") << absurd;
}

TEST_F(DateTextTest, ParsesWholeTextsStrictly) {
    kit::setTimeZoneForTesting("UTC");
    EXPECT_EQ(kit::parseDate("2024-02-29 16:05:09", "yyyy-MM-dd HH:mm:ss"), kLeapDay);
    EXPECT_EQ(kit::parseDate("2024-03-01 00:05:09", "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai"),
              kLeapDay);
    EXPECT_FALSE(kit::parseDate("2023-02-29 00:00:00", "yyyy-MM-dd HH:mm:ss"));  // no such day
    EXPECT_FALSE(kit::parseDate("2024-02-29", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_FALSE(kit::parseDate("2024-02-29 16:05:09 trailing", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_FALSE(kit::parseDate("", "yyyy"));
    // Round trip through a format.
    double t = 1234567890.0;
    EXPECT_EQ(kit::parseDate(kit::formatDate(t, "yyyyMMddHHmmss"), "yyyyMMddHHmmss"), t);
}

// The calendars come with the dates module, loaded with the first date (in a fresh process here).
TEST(DateModuleTest, WithoutTheModuleDatesHaveNoTextAndTheConsoleSaysWhyOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::setModulesDirForTesting(::testing::TempDir() + "/no-modules-here");
            // Each check ends the process with a code of its own.
            if (!kit::formatDate(kLeapDay, "yyyy", "UTC").empty()) std::exit(1);
            if (kit::parseDate("2024", "yyyy", "UTC")) std::exit(2);
            // A second date has none either, and the console does not say why again.
            if (!kit::formatDate(kLeapDay, "yyyy", "UTC").empty()) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^dates can't be written or read: .*libpartygame-dates\\.so[^\n]*\n$");
}

}  // namespace
