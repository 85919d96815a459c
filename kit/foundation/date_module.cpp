// The dates module: ICU's date formats behind kit/foundation/date_module.h.
#include "kit/foundation/date_module.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Builds a fresh formatter for each call. It is null when ICU rejects the pattern or locale. An
// empty locale uses ICU's default and an empty time zone the host's zone; the formatter takes
// ownership of the zone it adopts.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(const std::string& pattern,
                                                  const std::string& timeZone,
                                                  const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                          icuLocale, status);
    if (U_FAILURE(status)) return nullptr;
    if (!timeZone.empty())
        format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    else
        format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    return format;
}

// UDate counts milliseconds since 1970, the same unit the caller passes, so only a cast is needed.
// An unusable pattern or locale gives an empty text.
std::string format(double milliseconds, const std::string& pattern, const std::string& timeZone,
                   const std::string& locale) {
    auto format = makeFormat(pattern, timeZone, locale);
    if (!format) return {};
    icu::UnicodeString out;
    format->format(static_cast<UDate>(milliseconds), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<double> parse(const std::string& text, const std::string& pattern,
                            const std::string& timeZone, const std::string& locale) {
    auto format = makeFormat(pattern, timeZone, locale);
    if (!format) return std::nullopt;
    // Strict parsing: ICU refuses out-of-range fields instead of rolling them over.
    format->setLenient(false);
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    UDate date = format->parse(input, pos);
    // The whole text must be consumed: with pattern "HH:mm", the text "10:30 extra" stops at index
    // 5 of 11 and gives none.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return date;
}

std::string systemTimeZone() {
    // detectHostTimeZone returns a zone the caller owns; the unique_ptr frees it.
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    tz->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

}  // namespace

// Exported C entry that the loader looks up by name. The table of function pointers is static, so
// the returned pointer stays valid for the life of the process.
extern "C" __attribute__((visibility("default"))) const kit::DateModule* partygame_dates() {
    static const kit::DateModule module{&format, &parse, &systemTimeZone};
    return &module;
}
