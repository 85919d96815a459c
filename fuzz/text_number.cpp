// Leading numbers and flags of texts; eight bytes or more also go through the cut to an integer
// as a double.
#include "kit/foundation/text_number.h"

#include <cmath>
#include <cstring>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::text(data, size);
    kit::parseLeadingInteger(input);
    FUZZ_CHECK(!std::isnan(kit::parseLeadingDouble(input)));
    kit::parseLeadingBool(input);
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        kit::truncateToInteger(d);
    }
    return 0;
}
