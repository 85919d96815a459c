#include "kit/foundation/device.h"

#include <gtest/gtest.h>

#include <regex>

#include "kit/foundation/app_home.h"
#include "support/app_home.h"

namespace {

using DeviceTest = pgtest::AppHomeTest;

const std::regex kUuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

TEST_F(DeviceTest, IdentifiersAreMadeOnceAndSurviveARestart) {
    std::string id = kit::Device::identifier();
    std::string ad = kit::Device::advertisingIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{40}"))) << id;
    EXPECT_TRUE(std::regex_match(ad, kUuid)) << ad;
    EXPECT_EQ(kit::Device::identifier(), id);

    restart();
    EXPECT_EQ(kit::Device::identifier(), id);
    EXPECT_EQ(kit::Device::advertisingIdentifier(), ad);

    // Another home is another installation.
    kit::AppHome::setRoot(pathInHome("elsewhere"));
    EXPECT_NE(kit::Device::identifier(), id);
    kit::AppHome::setRoot(home());
    EXPECT_EQ(kit::Device::identifier(), id);
}

TEST_F(DeviceTest, DamagedIdentityFileGivesNewIdentifiersThatThenStay) {
    ASSERT_TRUE(kit::writeFileAtomically(pathInHome("Private/device.plist"), "damaged", 0600));
    std::string id = kit::Device::identifier();
    EXPECT_EQ(id.size(), 40u);
    restart();
    EXPECT_EQ(kit::Device::identifier(), id);
}

TEST(Device, HardwareAddressOfANamedInterface) {
    // The loop-back interface has a link-level address of six zero bytes.
    auto lo = kit::Device::hardwareAddress("lo");
    if (lo) {
        EXPECT_TRUE(std::regex_match(*lo, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << *lo;
    }
    EXPECT_FALSE(kit::Device::hardwareAddress("no-such-if0"));
    EXPECT_FALSE(kit::Device::hardwareAddress(""));
}

TEST(Device, MachineFactsAndUuids) {
    EXPECT_FALSE(kit::Device::machineModel().empty());
    std::string v = kit::Device::systemVersion();
    EXPECT_TRUE(std::regex_match(v, std::regex("[0-9]+(\\.[0-9]+)*"))) << v;
    EXPECT_GT(kit::compareVersions(v, "2.6"), 0);
    EXPECT_TRUE(std::regex_match(kit::makeUuid(), kUuid));
    EXPECT_NE(kit::makeUuid(), kit::makeUuid());
}

TEST(Device, CompareVersionsNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},   {"1.0", "1", 0},     {"1.0.0", "1.0", 0},
        {"2", "10", -1},      {"8.0", "7.1.2", 1}, {"", "0", 0},
        {"1.2", "1.2.1", -1}, {"1.a", "1.0", 0},   {"10.3.4", "10.3.4", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(kit::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
