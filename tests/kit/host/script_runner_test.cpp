// Scripts against hostile values: waits that are not finite, non-negative numbers are refused
// with a clear error.
#include "kit/host/script_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptNumbersTest, WaitTakesOnlyAFiniteNumberOfSecondsThatIsNotNegative) {
    for (const char* text :
         {"wait inf", "wait -inf", "wait nan", "wait 1e999", "wait -0.5", "wait infinity"}) {
        SCOPED_TRACE(text);
        const kit::ParsedScript script = kit::parseScript(std::string("shake\n") + text + "\n");
        ASSERT_TRUE(script.error);
        EXPECT_EQ(script.error->code, kit::ScriptErrorSyntax);
        EXPECT_EQ(script.error->description,
                  std::string("line 2: wait takes one number of seconds, finite and not "
                              "negative: \"") +
                      text + "\"");
    }
    for (const char* text : {"tap inf 2", "press 1 nan", "move 1e999 0"}) {
        SCOPED_TRACE(text);
        const kit::ParsedScript script = kit::parseScript(text);
        ASSERT_TRUE(script.error);
        EXPECT_EQ(script.error->code, kit::ScriptErrorSyntax);
    }
    const kit::ParsedScript script = kit::parseScript("wait 0\nwait 1e300\n");
    ASSERT_FALSE(script.error) << script.error->description;
    EXPECT_EQ(script.steps[1].seconds, 1e300);
}

}  // namespace
