// Between kit/foundation/date_text.h and the dates module ("dates", kit/foundation/module.h), which
// holds the calendars and locale data (ICU): it is loaded with the first date written or read as
// text, so a run that shows no date never maps those libraries.
#pragma once

#include <optional>
#include <string>

namespace kit {

// What the dates module's entry kDateModuleEntry returns a pointer to. Any thread. An empty time
// zone is the system's, an empty locale the process's.
struct DateModule {
    // The text of the time (milliseconds since 1970) in the pattern; empty when the pattern or
    // locale is not usable.
    std::string (*format)(double millisecondsSince1970, const std::string& pattern,
                          const std::string& timeZone, const std::string& locale);
    // Milliseconds since 1970 of a text that matches the pattern whole; none otherwise.
    std::optional<double> (*parse)(const std::string& text, const std::string& pattern,
                                   const std::string& timeZone, const std::string& locale);
    // The system's time zone id ("Asia/Shanghai").
    std::string (*systemTimeZone)();
};
inline constexpr const char* kDateModule = "dates";
inline constexpr const char* kDateModuleEntry = "partygame_dates";

}  // namespace kit
