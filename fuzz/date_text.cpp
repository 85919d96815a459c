// Date texts read with a pattern (first line) from a text (the rest), and the time read written
// back with the same pattern.
#include "kit/foundation/date_text.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    const auto [pattern, text] = fuzz::splitLine(fuzz::text(data, size));
    const std::optional<double> time =
        kit::parseDate(std::string(text), std::string(pattern), "Asia/Shanghai", "zh_CN");
    if (time) kit::formatDate(*time, std::string(pattern), "Asia/Shanghai", "zh_CN");
    return 0;
}
