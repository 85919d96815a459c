/*
 * Checks DateConverter's fixed text forms, its reading of date text, and its relative "ago" text,
 * all under a pinned zone, locale and virtual clock. SetUp pins Asia/Shanghai and zh_CN and sets
 * the wall clock to kNow. TearDown clears both settings, so later tests do not inherit them. The
 * relative cases are given as seconds before kNow, so each expected text depends only on that
 * offset and the pinned clock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/DateConverter.h"
#include "kit/foundation/date_text.h"
#include "support/virtual_time.h"

namespace {

constexpr double kNow = 1781503200.0;   // 2026-06-15 06:00:00 UTC
constexpr double kTime = 1772672523.0;  // 2026-03-05 09:02:03 in Asia/Shanghai
// Seconds per hour and per day, used to build the offsets below.
constexpr double kHour = 3600, kDay = 86400;

class DateConverterTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The zone must be pinned before any formatting: every expected fixed form is kTime's wall
        // time in Shanghai, not in UTC.
        kit::setTimeZoneForTesting("Asia/Shanghai");
        kit::setLocaleForTesting("zh_CN");
        clock().setWallTime(kNow);
    }
    void TearDown() override {
        kit::setTimeZoneForTesting("");
        kit::setLocaleForTesting("");
        VirtualTimeTest::TearDown();
    }
};

TEST_F(DateConverterTest, FixedForms) {
    EXPECT_EQ(DateConverter::dateFromUNIXTime(kTime), "2026-03-05 09:02");
    EXPECT_EQ(DateConverter::date1FromUNIXTime(kTime), "3月05日");
    EXPECT_EQ(DateConverter::date2FromUNIXTime(kTime), "2026-03-05");
    EXPECT_EQ(DateConverter::date4FromUNIXTime(kTime), "2026年03月05日 09点02分");
    EXPECT_EQ(DateConverter::date5FromUNIXTime(kTime), "03-05");
    EXPECT_EQ(DateConverter::date6FromUNIXTime(kTime), "2026.03.05 09:02:03");
    EXPECT_EQ(DateConverter::date7FromUNIXTime(kTime), "3月5日09:02");
    EXPECT_EQ(DateConverter::dateDotFromUNIXTime(kTime), "2026.03.05 09:02");
    EXPECT_EQ(DateConverter::date8FromUNIXTime(kTime), "3-5 09:02");
    EXPECT_EQ(DateConverter::date9FromUNIXTime(kTime), "2026.03.05");
    EXPECT_EQ(DateConverter::date1FromUNIXTime(kTime + 219 * kDay), "10月10日");
    // Times far outside any sound range, such as -1e24 or 1e15 seconds, give empty text rather
    // than a clamped date.
    EXPECT_EQ(DateConverter::dateFromUNIXTime(-1e24), "");
    EXPECT_EQ(DateConverter::date1FromUNIXTime(1e15), "");
}

TEST_F(DateConverterTest, ReadsDateTexts) {
    // The text is read as Shanghai local time, eight hours ahead of UTC: 1767971045 is 15:04:05
    // UTC on the same day.
    EXPECT_EQ(DateConverter::dateFromString("2026-01-09 23:04:05"), 1767971045.0);
    // A bare date with no time part is not accepted; only the full date-and-time form parses.
    EXPECT_FALSE(DateConverter::dateFromString("2026-01-09").has_value());
    EXPECT_FALSE(DateConverter::dateFromString("").has_value());
}

TEST_F(DateConverterTest, RelativeText) {
    struct Case {
        double ago;
        const char* text;
    };
    // Any future time, even -1e24 seconds ahead, gives the just-now text, while a time too far in
    // the past gives no text at all.
    const Case cases[] = {
        {30, "刚才"},
        {-500, "刚才"},  // in the future
        {61, "1分钟前"},
        {3599, "59分钟前"},
        {2 * kHour, "2小时前"},
        {26 * kHour, "昨天"},  // the previous UTC day
        {2 * kDay, "前天"},
        {2.5 * kDay, "2天前"},  // UTC day number 3 lower, 2 whole days
        {9 * kDay, "9天前"},
        {20 * kDay, "05-26"},        // this year
        {400 * kDay, "2025-05-11"},  // an earlier year
        {1e24, ""},                  // no sound date text: no text, not "昨天"
        {INFINITY, ""},
        {-1e24, "刚才"},
    };
    for (const auto& c : cases) {
        // Streaming c.ago makes a failing case name its offset.
        EXPECT_EQ(DateConverter::date3FromUNIXTime(kNow - c.ago), c.text) << c.ago;
    }
}

TEST_F(DateConverterTest, RelativeTextFollowsTheClock) {
    const double t = kNow - 30;
    EXPECT_EQ(DateConverter::date3FromUNIXTime(t), "刚才");
    // date3 reads the virtual clock on each call: the same time that was 30 seconds old becomes 3
    // h 30 s old, which is shown in whole hours as 3.
    advance(3 * kHour);
    EXPECT_EQ(DateConverter::date3FromUNIXTime(t), "3小时前");
}

}  // namespace
