#include "kit/foundation/property_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/app_home.h"
#include "support/app_home.h"

namespace {

using kit::Value;

Value sample() {
    Value::Dictionary inner{{"flag", Value(false)}, {"pi", Value(3.25)}};
    return Value(Value::Dictionary{
        {"text", Value("骰子 dice")},
        {"empty", Value("")},
        {"yes", Value(true)},
        {"small", Value(7)},
        {"negative", Value(int64_t{-123456789012})},
        {"min", Value(INT64_MIN)},
        {"max", Value(INT64_MAX)},
        {"real", Value(-0.5)},
        {"data", Value(Value::Data{0, 1, 2, 255})},
        {"list", Value(Value::Array{Value(1), Value("b"), Value(inner)})},
        {"inner", Value(inner)},
    });
}

TEST(PropertyList, RoundTripsEveryTypeInBothFormats) {
    for (auto format : {kit::PlistFormat::Binary, kit::PlistFormat::Xml}) {
        std::string bytes = kit::serializePropertyList(sample(), format);
        auto back = kit::parsePropertyList(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, sample()) << (format == kit::PlistFormat::Xml ? bytes : "binary");
    }
}

TEST(PropertyList, ReadsDatesAsSecondsSince1970) {
    auto v = kit::parsePropertyList(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>d</key><date>2001-01-01T00:01:40Z</date></dict></plist>)");
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ((*v)["d"].asDouble(), 978307200.0 + 100);
}

TEST(PropertyList, DamagedInputReadsAsNothing) {
    std::string good = kit::serializePropertyList(sample(), kit::PlistFormat::Binary);
    std::string xml = kit::serializePropertyList(sample(), kit::PlistFormat::Xml);
    EXPECT_FALSE(kit::parsePropertyList(""));
    EXPECT_FALSE(kit::parsePropertyList("not a property list"));
    EXPECT_FALSE(kit::parsePropertyList(xml.substr(0, xml.size() / 2)));
    // Truncations and flipped bytes of a binary list: never a crash.
    for (size_t cut = 1; cut < good.size(); cut += 7) kit::parsePropertyList(good.substr(0, cut));
    std::mt19937 gen(7);
    for (int i = 0; i < 300; ++i) {
        std::string bad = good;
        bad[gen() % bad.size()] = static_cast<char>(gen());
        bad[gen() % bad.size()] = static_cast<char>(gen());
        kit::parsePropertyList(bad);
    }
}

// A binary list made by hand: the objects in order (one-byte offsets and references), the first
// one on top.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::string table;
    for (const std::string& o : objects) {
        table += static_cast<char>(out.size());
        out += o;
    }
    const size_t tableAt = out.size();
    out += table;
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<char>(objects.size());
    trailer[31] = static_cast<char>(tableAt);
    return out + trailer;
}

std::string hexBytes(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

TEST(PropertyList, DamagedBinaryListsKeepWhatCanStillBeRead) {
    using S = std::string;
    // A key of one UTF-16 unit, U+0000.
    const S nulKey = hexBytes(
        "62706c6973743030d1010261000009080b0e000000000000010100000000000000030000000000000000"
        "000000000000000f");
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<Value> value;
    };
    const Value::Dictionary none;
    const Case cases[] = {
        {"a key holding U+0000 (UTF-16)", nulKey, Value(none)},
        {"a text holding U+0000 in an array",
         binaryList({S("\xa2\x01\x02", 3), S("\x61\x00\x00", 3), S("\x51x")}),
         Value(Value::Array{Value("x")})},
        {"an unpaired surrogate", binaryList({S("\xa1\x01"), S("\x61\xd8\x00", 3)}),
         Value(Value::Array{})},
        {"a key that is not a text",
         binaryList({S("\xd2\x01\x02\x03\x04"), S("\x10\x05"), S("\x51k"), S("\x09"),
                     S("\x08")}),
         Value(Value::Dictionary{{"k", Value(false)}})},
        {"a list that holds itself", binaryList({S("\xa2\x00\x01", 3), S("\x09")}),
         Value(Value::Array{Value(true)})},
        {"a reference beyond the objects", binaryList({S("\xa2\x01\x07"), S("\x10\x2a")}),
         Value(Value::Array{Value(42)})},
        {"a count beyond the end", binaryList({S("\xa1\x01"), S("\x5fx\x10\xff")}),
         Value(Value::Array{})},
        {"an unknown marker on top", binaryList({S("\x70")}), std::nullopt},
        {"a trailer that points outside", nulKey.substr(0, nulKey.size() - 1) + "\xff",
         std::nullopt},
    };
    for (const Case& c : cases) {
        kit::PropertyListReading read = kit::readPropertyList(c.bytes);
        EXPECT_TRUE(read.damaged) << c.what;
        EXPECT_EQ(read.value, c.value) << c.what;
        EXPECT_FALSE(kit::parsePropertyList(c.bytes)) << c.what;
    }
}

TEST(PropertyList, SharedObjectsCannotUnfoldWithoutEnd) {
    // Thirty levels of arrays that each name the next one twice: 2^30 items if unfolded.
    std::vector<std::string> objects;
    for (int i = 0; i < 30; ++i) objects.push_back({'\xa2', char(i + 1), char(i + 1)});
    objects.push_back("\x51x");
    kit::PropertyListReading read = kit::readPropertyList(binaryList(objects));
    EXPECT_TRUE(read.damaged);
}

using PropertyListFileTest = pgtest::AppHomeTest;

TEST_F(PropertyListFileTest, WritesAtomicallyWithTheGivenMode) {
    std::string path = pathInHome("sub/dir/list.plist");
    ASSERT_TRUE(kit::writePropertyList(path, sample(), kit::PlistFormat::Xml, 0600));
    auto back = kit::loadPropertyList(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(kit::loadPropertyList(pathInHome("missing.plist")));
}

}  // namespace
