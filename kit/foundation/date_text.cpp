#include "kit/foundation/date_text.h"

#include <cmath>
#include <mutex>

#include "kit/foundation/date_module.h"
#include "kit/foundation/log.h"
#include "kit/foundation/module.h"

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

// The dates module, loaded with the first date to write or read; null (with one console line)
// without it.
const DateModule* dateModule() {
    static const DateModule* module = [] {
        OptError error;
        const DateModule* loaded =
            moduleEntryAs<const DateModule>(kDateModule, kDateModuleEntry, &error);
        if (!loaded) logLine("dates can't be written or read: " + error->description);
        return loaded;
    }();
    return module;
}

// The time zone and locale to use: the given ones, else those a test set.
void resolve(std::string& timeZone, std::string& locale) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (timeZone.empty()) timeZone = s.timeZone;
    if (locale.empty()) locale = s.locale;
}

// ICU's calendars cover a little more than this many seconds either side of 1970 (about 5.7
// million years); beyond it they give no sound text.
constexpr double kFormattableRange = 1.8e14;

}  // namespace

std::string formatDate(double secondsSince1970, const std::string& pattern,
                       const std::string& timeZone, const std::string& locale) {
    if (!(std::abs(secondsSince1970) <= kFormattableRange)) return {};
    const DateModule* module = dateModule();
    if (!module) return {};
    std::string tz = timeZone, loc = locale;
    resolve(tz, loc);
    return module->format(secondsSince1970 * 1000.0, pattern, tz, loc);
}

std::optional<double> parseDate(const std::string& text, const std::string& pattern,
                                const std::string& timeZone, const std::string& locale) {
    const DateModule* module = dateModule();
    if (!module) return std::nullopt;
    std::string tz = timeZone, loc = locale;
    resolve(tz, loc);
    std::optional<double> milliseconds = module->parse(text, pattern, tz, loc);
    if (!milliseconds) return std::nullopt;
    return *milliseconds / 1000.0;
}

std::string currentTimeZone() {
    {
        auto& s = settings();
        std::lock_guard lock(s.mutex);
        if (!s.timeZone.empty()) return s.timeZone;
    }
    const DateModule* module = dateModule();
    return module ? module->systemTimeZone() : std::string();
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
