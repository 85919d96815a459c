/*
 * Formats times with fixed patterns through the kit's date formatter. Most forms are a single
 * pattern. date1 trims zeros, and date3 picks a relative wording from the elapsed seconds and,
 * past a day, from whole UTC day numbers.
 */
#include "app/DateConverter.h"

#include <cmath>
#include <string_view>

#include "kit/foundation/clock.h"
#include "kit/foundation/date_text.h"
#include "kit/foundation/text_number.h"

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

std::string format(double time, const char* pattern) {
    return kit::formatDate(time, pattern);
}

}  // namespace

std::string DateConverter::dateFromUNIXTime(double time) {
    return format(time, "yyyy-MM-dd HH:mm");
}

std::string DateConverter::date1FromUNIXTime(double time) {
    const std::string text = format(time, "MM月dd日");
    // Strips '0' characters only at the two ends, so "03月05日" becomes "3月05日" and the day's zero
    // stays; an empty text stays empty.
    const size_t first = text.find_first_not_of('0');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of('0');
    return text.substr(first, last - first + 1);
}

std::string DateConverter::date2FromUNIXTime(double time) {
    return format(time, "yyyy-MM-dd");
}

std::string DateConverter::date3FromUNIXTime(double time) {
    const double now = kit::Clock::current().wallNow();
    const double d = now - time;
    if (!(d >= kMinute)) return "刚才";  // also a time in the future, or no number at all
    // Whole seconds feed the integer divisions below: 3599 s gives "59分钟前" and 7200 s gives
    // "2小时前".
    const int64_t s = kit::truncateToInteger(d);
    if (d < kHour) return std::to_string(s / 60) + "分钟前";
    if (d < kDay) return std::to_string(s / 3600) + "小时前";

    // Whole UTC day numbers, in floating point: absurd times must not overflow the difference.
    const double days = std::trunc(now / kDay) - std::trunc(time / kDay);
    // Past 24 hours the tiers count UTC day boundaries, not local days: 23:00 UTC two days back
    // seen at 01:00 UTC is 26 h ago, days = 2, so "前天".
    if (days < 2) return "昨天";
    if (days == 2) return "前天";
    // Here the text shows elapsed whole 24-hour periods, so it can be one less than the day-number
    // count, for example "2天前" when days is 3.
    if (days <= 9) return std::to_string(s / 86400) + "天前";

    const std::string then = format(time, "yyyy-MM-dd");
    const std::string today = format(now, "yyyy-MM-dd");
    // When the local year matches, "yyyy-" is dropped to leave "MM-dd"; the size checks keep
    // substr in range for empty texts.
    if (then.size() >= 5 && today.size() >= 4 && then.compare(0, 4, today, 0, 4) == 0) {
        return then.substr(5);
    }
    return then;
}

std::string DateConverter::date4FromUNIXTime(double time) {
    return format(time, "yyyy年MM月dd日 HH点mm分");
}

std::optional<double> DateConverter::dateFromString(const std::string& text) {
    return kit::parseDate(text, "yyyy-MM-dd HH:mm:ss");
}

std::string DateConverter::date5FromUNIXTime(double time) {
    return format(time, "MM-dd");
}
std::string DateConverter::date6FromUNIXTime(double time) {
    return format(time, "yyyy.MM.dd HH:mm:ss");
}
std::string DateConverter::date7FromUNIXTime(double time) {
    return format(time, "M月d日HH:mm");
}
std::string DateConverter::dateDotFromUNIXTime(double time) {
    return format(time, "yyyy.MM.dd HH:mm");
}
std::string DateConverter::date8FromUNIXTime(double time) {
    return format(time, "M-d HH:mm");
}
std::string DateConverter::date9FromUNIXTime(double time) {
    return format(time, "yyyy.MM.dd");
}
