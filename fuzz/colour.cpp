// Colours from hex texts: every component stays within 0...1.
#include "fuzz_support.h"
#include "kit/graphics/color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kit::Color c = kit::colorWithHexString(fuzz::text(data, size));
    for (double part : {c.r, c.g, c.b, c.a}) FUZZ_CHECK(part >= 0 && part <= 1);
    return 0;
}
