#include "kit/foundation/bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "kit/foundation/app_home.h"
#include "support/app_home.h"

namespace {

// The real bundle (tests run with PARTYGAME_RESOURCES pointing at resources/).
TEST(Bundle, ReadsInfoAndConfigurationFiles) {
    auto& b = kit::Bundle::main();
    EXPECT_EQ(b.shortVersionString(), "1.0.0");
    EXPECT_EQ(b.identifier(), "org.partygame.app");

    auto appInfo = b.pathForResource("AppInfoConfiguration", "plist");
    ASSERT_TRUE(appInfo);
    auto config = kit::loadPropertyList(*appInfo);
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["app_id"].asString(), "100");
    EXPECT_TRUE((*config)["app_key"].isString());

    auto platformInfo = b.pathForResource("PlatformInfo", "plist");
    ASSERT_TRUE(platformInfo);
    auto platform = kit::loadPropertyList(*platformInfo);
    ASSERT_TRUE(platform);
    for (auto key : {"KovanVistraAppKey", "WeChatAppID", "QZoneAppID", "WeiboAppKey", "UMessageKey",
                     "DMPlaceBannerID", "DMPublisherID", "DMPlaceLaunchScreenID"})
        EXPECT_FALSE((*platform)[key].asString().empty()) << key;
    EXPECT_TRUE((*platform)["IsForAppStore"].isBool());
}

TEST(Bundle, BuildSettingsComeFromTheBundleUnlessOverridden) {
    std::string key = kit::BuildSettings::value("kDefaultRequestKey");
    EXPECT_EQ(key.size(), 98u);
    EXPECT_EQ(
        key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
        std::string::npos);
    for (auto url : {"kDefaultApiBaseUrl", "kContentApiBaseUrl"}) {
        std::string v = kit::BuildSettings::value(url);
        ASSERT_EQ(v.rfind("http://", 0), 0u) << url;
        EXPECT_EQ(v.back(), '/') << url;
    }
    EXPECT_NE(kit::BuildSettings::value("kInstallReportUrl").find(":10007/v1/app/wall-install"),
              std::string::npos);
    EXPECT_EQ(kit::BuildSettings::value("kContentCookieDomain").substr(0, 1), ".");
    EXPECT_FALSE(kit::BuildSettings::value("kAppDownloadPageUrl").empty());
    EXPECT_EQ(kit::BuildSettings::value("noSuchSetting"), "");

    ::setenv("PARTYGAME_SETTING_kDefaultApiBaseUrl", "http://127.0.0.1:9/env/", 1);
    EXPECT_EQ(kit::BuildSettings::value("kDefaultApiBaseUrl"), "http://127.0.0.1:9/env/");
    kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", "http://127.0.0.1:9/test/");
    EXPECT_EQ(kit::BuildSettings::value("kDefaultApiBaseUrl"), "http://127.0.0.1:9/test/");
    kit::BuildSettings::clearOverridesForTesting();
    ::unsetenv("PARTYGAME_SETTING_kDefaultApiBaseUrl");
    EXPECT_EQ(kit::BuildSettings::value("kDefaultApiBaseUrl").find("/test/"), std::string::npos);
}

// A bundle of our own making, in a temporary folder.
class OwnBundleTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        if (const char* old = ::getenv("PARTYGAME_RESOURCES")) saved_ = old;
        dir_ = pathInHome("bundle");
        ::setenv("PARTYGAME_RESOURCES", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty())
            ::unsetenv("PARTYGAME_RESOURCES");
        else
            ::setenv("PARTYGAME_RESOURCES", saved_.c_str(), 1);
        kit::Bundle::resetForTesting();
        AppHomeTest::TearDown();
    }
    void put(const std::string& rel, const std::string& bytes) {
        ASSERT_TRUE(kit::writeFileAtomically(dir_ + "/" + rel, bytes));
    }
    std::string dir_, saved_;
};

TEST_F(OwnBundleTest, FindsResourcesAtTopLevelFirstThenInSubFolders) {
    put("a.png", "top");
    put("images/a.png", "nested");
    put("images/deep/b.svg", "deep");
    put("sounds/c.wav", "sound");
    kit::Bundle::resetForTesting();
    auto& b = kit::Bundle::main();
    EXPECT_EQ(b.resourcesDir(), dir_);
    EXPECT_EQ(b.pathForResource("a", "png"), dir_ + "/a.png");
    EXPECT_EQ(b.pathForResource("b", "svg"), dir_ + "/images/deep/b.svg");
    EXPECT_EQ(b.pathForResource("c.wav", ""), dir_ + "/sounds/c.wav");
    EXPECT_EQ(b.pathForResource("c", ".wav"), dir_ + "/sounds/c.wav");
    EXPECT_FALSE(b.pathForResource("c", "mp3"));
    EXPECT_FALSE(b.pathForResource("images", ""));  // folders are not resources
    EXPECT_FALSE(b.pathForResource("../bundle/a", "png"));
    EXPECT_FALSE(b.pathForResource("/etc/passwd", ""));
}

TEST_F(OwnBundleTest, DamagedInfoReadsAsEmpty) {
    put("Info.plist", "<plist><dict><key>CFBundleIdentifier</key>");
    kit::Bundle::resetForTesting();
    EXPECT_TRUE(kit::Bundle::main().infoDictionary().asDictionary().empty());
    EXPECT_EQ(kit::Bundle::main().shortVersionString(), "");
    EXPECT_FALSE(kit::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier"));
}

}  // namespace
