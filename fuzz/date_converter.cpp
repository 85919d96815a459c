// DateConverter's texts for any time: eight bytes are a double as they stand, anything else a
// number text (and a date text for dateFromString).
#include <cstring>

#include "app/DateConverter.h"
#include "fuzz_support.h"
#include "kit/foundation/date_text.h"
#include "kit/foundation/text_number.h"
#include "kit/foundation/utf8.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kit::setTimeZoneForTesting("Asia/Shanghai");
    kit::setLocaleForTesting("zh_CN");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::text(data, size);
    double time;
    if (size == sizeof time) {
        std::memcpy(&time, data, sizeof time);
    } else {
        time = kit::parseLeadingDouble(input);
        DateConverter::dateFromString(std::string(input));
    }
    for (auto form : {&DateConverter::dateFromUNIXTime, &DateConverter::date1FromUNIXTime,
                      &DateConverter::date2FromUNIXTime, &DateConverter::date3FromUNIXTime,
                      &DateConverter::date4FromUNIXTime, &DateConverter::date5FromUNIXTime,
                      &DateConverter::date6FromUNIXTime, &DateConverter::date7FromUNIXTime,
                      &DateConverter::dateDotFromUNIXTime, &DateConverter::date8FromUNIXTime,
                      &DateConverter::date9FromUNIXTime}) {
        FUZZ_CHECK(kit::isValidUtf8(form(time)));
    }
    return 0;
}
