// The JSON value converters over whatever a reply holds: never a failure, never an undefined
// conversion.
#include <cmath>

#include "fuzz_support.h"
#include "kit/net/json_reader.h"
#include "ui/DataConverting.h"

namespace {
void convert(const kit::Json& value) {
    intData(value);
    boolData(value);
    doubleData(value);
    for (const char* key : {"ret", "page", "isnow", "id"}) {
        intData(value, key);
        doubleData(value, key);
        boolData(value, key);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kit::JsonReading reading =
        kit::readJson(fuzz::text(data, size), {.allowMalformedUnicode = true});
    if (!reading) {
        // The input as a text value.
        convert(kit::Json(std::string(fuzz::text(data, size))));
        return 0;
    }
    convert(reading.value);
    if (reading.value.is_structured()) {
        for (const auto& item : reading.value) convert(item);
    }
    intData(nullptr);
    return 0;
}
