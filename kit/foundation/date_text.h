// Dates as text with ICU patterns ("yyyy-MM-dd HH:mm:ss"). The calendars and locale data are in the
// dates module (kit/foundation/date_module.h), loaded with the first call; without it dates have
// no text and no text reads as a date.
#pragma once

#include <optional>
#include <string>

namespace kit {

// `timeZone` is an Olson id ("Asia/Shanghai", "UTC"); empty = the current time zone. `locale` is an
// ICU locale id ("en_US_POSIX", "zh_CN"); empty = the current locale. Times that are not numbers
// or lie millions of years away give the empty text.
std::string formatDate(double secondsSince1970, const std::string& pattern,
                       const std::string& timeZone = {}, const std::string& locale = {});
// Strict parse of the whole text; none when it does not match the pattern.
std::optional<double> parseDate(const std::string& text, const std::string& pattern,
                                const std::string& timeZone = {}, const std::string& locale = {});

// The current time zone id (the system's unless a test set one).
std::string currentTimeZone();
// Empty = back to the system's.
void setTimeZoneForTesting(const std::string& timeZone);
void setLocaleForTesting(const std::string& locale);

}  // namespace kit
