// The install report and the activation record over HTTP, the device values they carry, and the
// update-info model.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/NPLActiveRecordOperation.h"
#include "app/RWADID.h"
#include "app/TZAppInstalledOperation.h"
#include "app/TZUpdateInfo.h"
#include "kit/foundation/device.h"
#include "net/request_test_support.h"

namespace {

class InstallListener : public AppInstalledProtocol {
  public:
    void operationAppInstallDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                      const kit::OptError& error) override {
        calls.emplace_back(operation, error);
    }
    std::vector<std::pair<std::shared_ptr<CommonOperation>, kit::OptError>> calls;
};

class ReportOperationsTest : public nettest::RequestLayerTest {
  protected:
    void SetUp() override {
        RequestLayerTest::SetUp();
        kit::BuildSettings::overrideForTesting("kInstallReportUrl",
                                               server_->url("/v1/app/wall-install"));
    }
};

TEST_F(ReportOperationsTest, InstallReportSendsPlainFieldsAndCallsBackWithTwoArguments) {
    {
        kit::BuildSettings::clearOverridesForTesting();
        auto fromBundle = kit::make<TZAppInstalledOperation>();
        EXPECT_NE(fromBundle->requestUrl().find(":10007/v1/app/wall-install"), std::string::npos);
        EXPECT_TRUE(fromBundle->isNormalPost());
        EXPECT_EQ(fromBundle->protocolMethod(), "operation:appInstallDidFinish:");
        kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", server_->apiBaseUrl());
        kit::BuildSettings::overrideForTesting("kInstallReportUrl",
                                               server_->url("/v1/app/wall-install"));
    }

    for (const auto& [reply, code] :
         {std::pair{pgtest::FakeReply::success(), 0L}, std::pair{pgtest::FakeReply::ret(5), 5L}}) {
        server_->scriptOnce("/v1/app/wall-install", reply);
        auto listener = std::make_shared<InstallListener>();
        ASSERT_TRUE(RequestorAssistant::requestAppInstalled(listener));
        ASSERT_TRUE(waitFor([&] { return listener->calls.size() == 1; }));
        EXPECT_NE(std::dynamic_pointer_cast<TZAppInstalledOperation>(listener->calls[0].first),
                  nullptr);
        EXPECT_EQ(listener->calls[0].second.has_value(), code != 0);
        if (code) {
            ASSERT_TRUE(listener->calls[0].second.has_value());
            EXPECT_EQ(listener->calls[0].second->code, code);
        }
    }

    auto requests = server_->requestsTo("/v1/app/wall-install");
    ASSERT_EQ(requests.size(), 2u);
    const auto& r = requests[0];
    EXPECT_TRUE(r.contentTypeIsMultipart);
    EXPECT_TRUE(r.multipartValid) << r.multipartProblem;
    std::vector<std::string> names;
    for (const auto& f : r.fields) names.push_back(f.name);
    const auto mac = kit::Device::hardwareAddress("en0");
    std::vector<std::string> expected = {"appid", "openid", "idfa"};
    if (mac) expected.push_back("mac");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(r.field("appid"), "100");
    EXPECT_EQ(r.field("idfa"), kit::Device::advertisingIdentifier());
    EXPECT_EQ(r.field("mac"), mac);
    EXPECT_TRUE(logLines_.empty());
}

TEST_F(ReportOperationsTest, ActivationRecordSendsAPlainTextBody) {
    server_->script("/api/app/act", pgtest::FakeReply::success());
    // Nothing implements its call-back: the requestor gets only the console line.
    auto requestor = std::make_shared<nettest::SilentRequestor>();
    ASSERT_TRUE(RequestorAssistant::requestActRecord(requestor));
    ASSERT_TRUE(waitFor([&] { return !logLines_.empty(); }));
    EXPECT_NE(logLines_[0].find("does not implement callback operation:activeRecordDidFinish:"),
              std::string::npos);

    auto requests = server_->requestsTo("/api/app/act");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_FALSE(r.header("Content-Type").has_value());
    EXPECT_TRUE(r.contentLengthMatches);
    EXPECT_EQ(r.imei, imei());
    std::string expected = "appid=100&openid=100&idfa=" + RWADID::idfa();
    if (auto mac = RWADID::macaddress()) expected += "&mac=" + *mac;
    EXPECT_EQ(r.body, expected);

    auto operation = kit::make<NPLActiveRecordOperation>();
    EXPECT_TRUE(operation->cancelEncryptedPostData());
    EXPECT_FALSE(operation->useUserToken());
    EXPECT_EQ(operation->postDataFromParamDict({{"a", "1&2"}, {"b", "="}}), "a=1&2&b==");
}

class RWADIDTest : public pgtest::AppHomeTest {};

TEST_F(RWADIDTest, DeviceValues) {
    EXPECT_TRUE(std::regex_match(RWADID::idfa(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                            "[0-9A-F]{12}")));
    EXPECT_EQ(RWADID::idfa(), RWADID::idfa());
    if (auto mac = RWADID::macaddress()) {
        EXPECT_TRUE(std::regex_match(*mac, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
    }
    std::string model = kit::Device::machineModel();
    std::replace(model.begin(), model.end(), '_', ',');
    EXPECT_EQ(RWADID::deviceInfo(), model);
    EXPECT_EQ(RWADID::deviceInfo().find('_'), std::string::npos);
}

TEST(TZUpdateInfoTest, ReadsEachFieldFromItsKey) {
    EXPECT_EQ(TZUpdateInfo::itemFromDictionary(kit::Json::array({1})), nullptr);
    EXPECT_EQ(TZUpdateInfo::itemFromDictionary(kit::Json("x")), nullptr);

    auto info = TZUpdateInfo::itemFromDictionary({{"version_code", "12"},
                                                  {"version_name", "1.2.0"},
                                                  {"status", 1},
                                                  {"apk_size", 2048.7},
                                                  {"apk_url", "http://example.test/a.apk"},
                                                  {"content", "修复"}});
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->versionCode(), 12);
    EXPECT_EQ(info->versionName(), "1.2.0");
    EXPECT_EQ(info->status(), 1);
    EXPECT_EQ(info->appSize(), 2048);
    EXPECT_EQ(info->appUrl(), "http://example.test/a.apk");
    EXPECT_EQ(info->content(), "修复");

    auto sparse = TZUpdateInfo::itemFromDictionary({{"version_code", nullptr}, {"content", 3}});
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(sparse->versionCode(), 0);
    EXPECT_FALSE(sparse->versionName().has_value());
    EXPECT_FALSE(sparse->content().has_value());
}

}  // namespace
