/*
 * Checks PlatformInfo's shared instance. It reads the PlatformInfo dictionary from the app bundle
 * when first asked for, then keeps those values. Missing or wrongly typed entries come back empty.
 * SetUp and TearDown reset the shared instance, so each test triggers a fresh read instead of
 * seeing an instance cached by an earlier test. Each test builds its TempBundle before its first
 * sharedInstance call, because that call is when the reading happens.
 */
#include <gtest/gtest.h>

#include "app/PlatformInfo.h"
#include "support/app_home.h"
#include "temp_bundle.h"

namespace {

class PlatformInfoTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        PlatformInfo::resetSharedInstanceForTesting();
    }
    void TearDown() override {
        PlatformInfo::resetSharedInstanceForTesting();
        AppHomeTest::TearDown();
    }
};

TEST_F(PlatformInfoTest, ReadsTheNineEntriesOnce) {
    // Nine entries: eight strings and the one bool flag.
    pgtest::TempBundle bundle(pathInHome("bundle"),
                              {{"PlatformInfo", kit::Value::Dictionary{
                                                    {"KovanVistraAppKey", "kv"},
                                                    {"WeChatAppID", "wx1"},
                                                    {"QZoneAppID", "qq1"},
                                                    {"WeiboAppKey", "wb"},
                                                    {"IsForAppStore", true},
                                                    {"UMessageKey", "um"},
                                                    {"DMPlaceBannerID", "banner"},
                                                    {"DMPublisherID", "publisher"},
                                                    {"DMPlaceLaunchScreenID", "launch"},
                                                }}});
    auto info = PlatformInfo::sharedInstance();
    EXPECT_EQ(info->kovanVistraAppKey(), "kv");
    EXPECT_EQ(info->weChatAppID(), "wx1");
    EXPECT_EQ(info->qZoneAppID(), "qq1");
    EXPECT_EQ(info->weiboAppKey(), "wb");
    EXPECT_TRUE(info->isForAppStore());
    EXPECT_EQ(info->umessageKey(), "um");
    EXPECT_EQ(info->dmPlaceBannerID(), "banner");
    EXPECT_EQ(info->dmPublisherID(), "publisher");
    EXPECT_EQ(info->dmPlaceLaunchScreenID(), "launch");

    info->setWeChatAppID("changed");
    // The setter changes the single shared object: a later lookup returns the same pointer with
    // the change kept.
    EXPECT_EQ(PlatformInfo::sharedInstance(), info);
    EXPECT_EQ(PlatformInfo::sharedInstance()->weChatAppID(), "changed");  // not re-read
}

TEST_F(PlatformInfoTest, MissingEntriesAndFilesLeaveNone) {
    {
        pgtest::TempBundle bundle(pathInHome("partial"),
                                  {{"PlatformInfo", kit::Value::Dictionary{
                                                        {"WeChatAppID", "wx2"},
                                                        {"QZoneAppID", 1234},
                                                    }}});
        auto info = PlatformInfo::sharedInstance();
        EXPECT_EQ(info->weChatAppID(), "wx2");
        EXPECT_FALSE(info->qZoneAppID().has_value());
        EXPECT_FALSE(info->umessageKey().has_value());
        // An absent flag reads as false rather than as an empty value.
        EXPECT_FALSE(info->isForAppStore());
    }
    // Resetting between the scopes makes the second bundle get read, instead of the first bundle's
    // cached values.
    PlatformInfo::resetSharedInstanceForTesting();
    {
        // A bundle with no entries leaves every string empty and the flag false.
        pgtest::TempBundle bundle(pathInHome("none"), {});
        auto info = PlatformInfo::sharedInstance();
        EXPECT_FALSE(info->kovanVistraAppKey().has_value());
        EXPECT_FALSE(info->weChatAppID().has_value());
        EXPECT_FALSE(info->dmPlaceLaunchScreenID().has_value());
        EXPECT_FALSE(info->isForAppStore());
    }
}

TEST_F(PlatformInfoTest, TheShippedBundleHasTheClientIds) {
    // With no TempBundle here, the read uses the app's own bundle, which must carry these three
    // ids.
    auto info = PlatformInfo::sharedInstance();
    EXPECT_TRUE(info->weChatAppID().has_value());
    EXPECT_TRUE(info->qZoneAppID().has_value());
    EXPECT_TRUE(info->umessageKey().has_value());
}

}  // namespace
