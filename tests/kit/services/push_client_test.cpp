#include "kit/services/push_client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::PushClient;
using kit::ServiceCall;

class PushClientTest : public ::testing::Test {
  protected:
    void SetUp() override { PushClient::shared().resetForTesting(); }
    void TearDown() override { PushClient::shared().resetForTesting(); }
};

TEST_F(PushClientTest, RecordsEachRegistrationFormInOrderWithItsArguments) {
    const int types =
        kit::kNotificationTypeBadge | kit::kNotificationTypeSound | kit::kNotificationTypeAlert;
    ASSERT_EQ(types, 7);
    const kit::Json options = {{"remoteNotification", {{"aps", {{"alert", "hi"}}}}}};

    struct Case {
        const char* name;
        bool newer;
    };
    for (const Case& c : {Case{"older", false}, Case{"newer", true}}) {
        SCOPED_TRACE(c.name);
        PushClient& push = PushClient::shared();
        push.resetForTesting();
        push.startWithAppKey("key-1", options);
        if (c.newer)
            push.registerWithUserNotificationSettings(types);
        else
            push.registerForRemoteNotificationTypes(types);
        push.setLogEnabled(true);
        push.registerDeviceToken(std::string("\x00\x1f\xa0\xff", 4));

        const ServiceCall registration =
            c.newer ? ServiceCall{"registerWithUserNotificationSettings",
                                  {{"types", 7}, {"categories", kit::Json::array()}}}
                    : ServiceCall{"registerForRemoteNotificationTypes", {{"types", 7}}};
        EXPECT_EQ(push.callLog().calls(),
                  (std::vector<ServiceCall>{
                      {"startWithAppKey", {{"appKey", "key-1"}, {"launchOptions", options}}},
                      registration,
                      {"setLogEnabled", {{"enabled", true}}},
                      {"registerDeviceToken", {{"token", "001fa0ff"}}},
                  }));
        EXPECT_TRUE(push.isStarted());
        EXPECT_EQ(push.appKey(), "key-1");
        EXPECT_EQ(push.launchOptions(), options);
        EXPECT_EQ(push.registeredTypes(), 7);
        EXPECT_TRUE(push.logEnabled());
        EXPECT_EQ(push.deviceTokenHex(), "001fa0ff");
    }
}

TEST_F(PushClientTest, ResetForgetsEverything) {
    PushClient& push = PushClient::shared();
    push.startWithAppKey("", kit::Json::object());  // a missing key is taken as it is
    push.registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(push.isStarted());
    EXPECT_EQ(push.appKey(), "");

    push.resetForTesting();
    EXPECT_FALSE(push.isStarted());
    EXPECT_FALSE(push.registeredTypes().has_value());
    EXPECT_FALSE(push.logEnabled());
    EXPECT_TRUE(push.callLog().calls().empty());
}

}  // namespace
