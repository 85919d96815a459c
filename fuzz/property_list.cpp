// Property lists from outside bytes, binary or XML: reading never fails hard, and what reads as
// whole comes back the same after our own writer.
#include "kit/foundation/property_list.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kit::PropertyListReading read = kit::readPropertyList(fuzz::text(data, size));
    FUZZ_CHECK(read.value || read.damaged);
    if (!read.value || read.damaged) return 0;
    const auto back = kit::parsePropertyList(kit::serializePropertyList(*read.value));
    FUZZ_CHECK(back && fuzz::sameValue(*back, *read.value));
    return 0;
}
