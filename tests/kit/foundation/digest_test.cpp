#include "kit/foundation/digest.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/log.h"

namespace {

TEST(Digest, Md5IsLowerCaseHex) {
    EXPECT_EQ(kit::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(kit::md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(kit::md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(kit::md5Hex(std::string("\0a", 2)).size(), 32u);
}

TEST(Digest, Base64MatchesTheStandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(kit::base64Encode(c.plain), c.encoded);
        EXPECT_EQ(kit::base64Decode(c.encoded), c.plain);
    }
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(kit::base64Decode(kit::base64Encode(bytes)), bytes);
    EXPECT_EQ(kit::base64Encode(bytes).find('\n'), std::string::npos);
}

TEST(Digest, Base64DecodeIsStrictAboutTheAlphabet) {
    EXPECT_EQ(kit::base64Decode("Zm9v\nYmE="), "fooba");
    EXPECT_EQ(kit::base64Decode("Zm9vYmE"), "fooba");  // padding left out
    EXPECT_FALSE(kit::base64Decode("Zm9v!"));
    EXPECT_FALSE(kit::base64Decode("Zg==Zg=="));  // data after the padding
    EXPECT_FALSE(kit::base64Decode("Z"));
    EXPECT_FALSE(kit::base64Decode("Zg==="));
}

TEST(Log, LinesGoToTheTestSink) {
    std::vector<std::string> lines;
    kit::setLogSinkForTesting([&](const std::string& l) { lines.push_back(l); });
    kit::logLine("No enough memory.");
    kit::setLogSinkForTesting(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"No enough memory."});
}

}  // namespace
