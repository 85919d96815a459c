#include "kit/foundation/date_text.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace kit {

namespace {

struct DateSettings {
    std::mutex mutex;
    std::string timeZone;  // empty: the system's
    std::string locale;    // empty: the process's
};

DateSettings& settings() {
    static DateSettings s;
    return s;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const std::string& pattern,
                                                  const std::string& timeZone,
                                                  const std::string& locale) {
    std::string tz = timeZone, loc = locale;
    {
        auto& s = settings();
        std::lock_guard lock(s.mutex);
        if (tz.empty()) tz = s.timeZone;
        if (loc.empty()) loc = s.locale;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = loc.empty() ? icu::Locale::getDefault() : icu::Locale(loc.c_str());
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                          icuLocale, status);
    if (U_FAILURE(status)) return nullptr;
    if (!tz.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(tz)));
    else
        format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    return format;
}

// ICU's calendars cover a little more than this many seconds either side of 1970 (about 5.7
// million years); beyond it they give no sound text.
constexpr double kFormattableRange = 1.8e14;

}  // namespace

std::string formatDate(double secondsSince1970, const std::string& pattern,
                       const std::string& timeZone, const std::string& locale) {
    if (!(std::abs(secondsSince1970) <= kFormattableRange)) return {};
    auto format = makeFormat(pattern, timeZone, locale);
    if (!format) return {};
    icu::UnicodeString out;
    format->format(static_cast<UDate>(secondsSince1970 * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<double> parseDate(const std::string& text, const std::string& pattern,
                                const std::string& timeZone, const std::string& locale) {
    auto format = makeFormat(pattern, timeZone, locale);
    if (!format) return std::nullopt;
    format->setLenient(false);
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    UDate date = format->parse(input, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return date / 1000.0;
}

std::string currentTimeZone() {
    {
        auto& s = settings();
        std::lock_guard lock(s.mutex);
        if (!s.timeZone.empty()) return s.timeZone;
    }
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    tz->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

void setTimeZoneForTesting(const std::string& timeZone) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.timeZone = timeZone;
}

void setLocaleForTesting(const std::string& locale) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.locale = locale;
}

}  // namespace kit
