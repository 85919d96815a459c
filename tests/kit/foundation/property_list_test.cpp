#include "kit/foundation/property_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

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
