#include "kit/services/share_output.h"

#include <gtest/gtest.h>

namespace {

using kit::CallbackUrl;

TEST(CallbackUrlTest, ReadsSchemeHostAndDecodedQuery) {
    auto url = CallbackUrl::parse("WX12Ab://Resp/extra?errCode=-2&errStr=a%20b+c&flag&=x#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "wx12ab");
    EXPECT_EQ(url->host, "resp");
    EXPECT_EQ(url->query, (std::map<std::string, std::string>{
                              {"errCode", "-2"}, {"errStr", "a b c"}, {"flag", ""}, {"", "x"}}));
    EXPECT_EQ(url->value("missing", "fallback"), "fallback");

    // A broken escape is kept as it is.
    EXPECT_EQ(CallbackUrl::parse("a://b?v=%zz%4")->value("v"), "%zz%4");
}

TEST(CallbackUrlTest, RefusesTextWithoutASchemeSeparator) {
    for (const char* text : {"", "resp?x=1", "://resp", "wx:resp"})
        EXPECT_FALSE(CallbackUrl::parse(text)) << text;
}

TEST(PictureExtensionTest, KnowsJpegAndPngOnly) {
    EXPECT_EQ(kit::pictureExtension("\xFF\xD8\xFF\xE0rest"), "jpg");
    EXPECT_EQ(kit::pictureExtension(std::string_view("\x89PNG\r\n\x1A\n\0\0", 10)), "png");
    EXPECT_FALSE(kit::pictureExtension("GIF89a"));
    EXPECT_FALSE(kit::pictureExtension(""));
}

}  // namespace
