// Rich-text markup: it parses, its font sizes stay within the kept range, and it measures.
#include "fuzz_support.h"
#include "kit/graphics/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The font libraries load their caches on the first layout.
    kit::RichText::parse("<font size=18>抢到 1 个红包</font>").measure(kit::TextStyle{}, 300);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // layout time grows with the text; parsing is what is under test
    const kit::RichText text = kit::RichText::parse(fuzz::text(data, size));
    for (const kit::TextRun& run : text.runs()) {
        if (run.fontSize) {
            FUZZ_CHECK(*run.fontSize >= kit::kMinMarkupFontSize &&
                       *run.fontSize <= kit::kMaxMarkupFontSize);
        }
    }
    text.plainText();
    text.measure(kit::TextStyle{}, 300);
    return 0;
}
