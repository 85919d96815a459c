// Web addresses: parsing, and resolving the second line against the first. A normalised
// address reads back as itself.
#include "kit/net/url.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [first, second] = fuzz::splitLine(fuzz::text(data, size));
    const std::optional<kit::Url> url = kit::Url::parse(first);
    if (!url) return 0;
    const std::optional<kit::Url> again = kit::Url::parse(url->text);
    FUZZ_CHECK(again && again->text == url->text);
    if (const auto resolved = url->resolve(second)) {
        const std::optional<kit::Url> reread = kit::Url::parse(resolved->text);
        FUZZ_CHECK(reread && reread->text == resolved->text);
    }
    kit::Url::parseHttp(first);
    return 0;
}
