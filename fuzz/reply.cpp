// Server reply texts as the request layer reads them: cleaned of control characters and stray
// escapes, then parsed as JSON (leniently about Unicode, and strictly).
#include "fuzz_support.h"
#include "kit/net/json_reader.h"
#include "net/JSONStringEscapeCharacterEliminating.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const std::optional<std::string> cleaned = eliminateEscapeCharacter(input);
    FUZZ_CHECK(cleaned.has_value() == !input.empty());
    const std::string text = cleaned.value_or(std::string());
    for (char c : text) FUZZ_CHECK(c < 0x01 || c > 0x1F);  // no control characters are left
    const kit::JsonReading lenient = kit::readJson(text, {.allowMalformedUnicode = true});
    if (lenient) lenient.value.dump();
    const kit::JsonReading strict = kit::readJson(input);
    if (strict) strict.value.dump();
    removeErrorEscapeCharacter(input);
    return 0;
}
