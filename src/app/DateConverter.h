// Times (seconds since 1970-01-01 UTC) as display text in fixed forms, in the current locale and
// time zone, including a relative form ("刚才", "5分钟前"). Times millions of years away, and
// infinities, have no text (the empty text).
#pragma once

#include <optional>
#include <string>

class DateConverter {
  public:
    static std::string dateFromUNIXTime(double time);   // "yyyy-MM-dd HH:mm"
    static std::string date1FromUNIXTime(double time);  // "MM月dd日" without zeros at either end
    static std::string date2FromUNIXTime(double time);  // "yyyy-MM-dd"
    // Relative to now: "刚才", "N分钟前", "N小时前", "昨天", "前天", "N天前", then "MM-dd" within
    // the current year or "yyyy-MM-dd".
    static std::string date3FromUNIXTime(double time);
    static std::string date4FromUNIXTime(double time);  // "yyyy年MM月dd日 HH点mm分"
    // The time of a "yyyy-MM-dd HH:mm:ss" text; none when the text has another form.
    static std::optional<double> dateFromString(const std::string& text);
    static std::string date5FromUNIXTime(double time);    // "MM-dd"
    static std::string date6FromUNIXTime(double time);    // "yyyy.MM.dd HH:mm:ss"
    static std::string date7FromUNIXTime(double time);    // "M月d日HH:mm"
    static std::string dateDotFromUNIXTime(double time);  // "yyyy.MM.dd HH:mm"
    static std::string date8FromUNIXTime(double time);    // "M-d HH:mm"
    static std::string date9FromUNIXTime(double time);    // "yyyy.MM.dd"
};
