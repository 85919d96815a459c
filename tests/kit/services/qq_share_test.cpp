#include "kit/services/qq_share.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/app_home.h"
#include "support/app_home.h"

namespace {

using kit::QQAuth;
using kit::QQNewsMessage;
using kit::QQSendResult;
using kit::QQShareClient;

// Like the app's share interface: passes permission requests back and answers NO.
class RecordingAuthDelegate : public kit::QQAuthDelegate {
  public:
    void onLoginFinished() override { events.push_back("login"); }
    void onLoginFailed(bool cancelled) override {
        events.push_back(cancelled ? "cancelled" : "failed");
    }
    void onNoNetwork() override { events.push_back("no network"); }
    bool onNeedMorePermissions(QQAuth& auth, const std::vector<std::string>& permissions) override {
        events.push_back("permissions");
        auth.requestMorePermissions(permissions);
        return false;
    }

    std::vector<std::string> events;
};

QQNewsMessage news(std::string url) {
    return {std::move(url), "T", "T", {0xff, 0xd8, 0xff, 0xe0}};
}

class QQShareTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        QQShareClient::resetForTesting();
    }
    void TearDown() override {
        QQShareClient::resetForTesting();
        AppHomeTest::TearDown();
    }
};

TEST_F(QQShareTest, TheAuthorisationObjectRegistersItsAppIdForSharing) {
    EXPECT_EQ(QQShareClient::sendNewsMessage(news("http://example.test/")),
              QQSendResult::AppNotRegistered);
    auto delegate = std::make_shared<RecordingAuthDelegate>();
    auto auth = QQAuth::create("100424468", delegate);
    EXPECT_EQ(auth->appId(), "100424468");
    EXPECT_EQ(auth->delegate(), delegate);
    EXPECT_EQ(QQShareClient::registeredAppId(), "100424468");
    EXPECT_EQ(QQShareClient::sendNewsMessage(news("http://example.test/")), QQSendResult::Success);
    EXPECT_EQ(QQShareClient::callLog().names(),
              (std::vector<std::string>{"sendNewsMessage", "createAuth", "sendNewsMessage"}));
}

TEST_F(QQShareTest, ANewsMessageIsRecordedAndWrittenAsALinkFile) {
    auto auth = QQAuth::create("100424468", {});
    const QQNewsMessage message{"http://example.test/app", "聚会神器", "聚会神器", {1, 2, 3}};
    ASSERT_EQ(QQShareClient::sendNewsMessage(message), QQSendResult::Success);

    const std::string path = QQShareClient::lastSharedFile();
    EXPECT_TRUE(path.starts_with(pathInHome("Library/Caches/shares/"))) << path;
    EXPECT_TRUE(path.ends_with("-qq-link.txt")) << path;
    EXPECT_EQ(kit::readFile(path),
              "title: 聚会神器\ndescription: 聚会神器\nurl: http://example.test/app\n");
    EXPECT_EQ(QQShareClient::callLog().callsNamed("sendNewsMessage").at(0),
              (kit::ServiceCall{"sendNewsMessage",
                                {{"url", "http://example.test/app"},
                                 {"title", "聚会神器"},
                                 {"description", "聚会神器"},
                                 {"previewImageBytes", 3}},
                                "Success"}));
    const auto sent = QQShareClient::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].previewImageData, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(QQShareTest, FailedSendsSayWhyAndWriteNothing) {
    auto auth = QQAuth::create("100424468", {});
    QQShareClient::setQQInstalledForTesting(false);
    EXPECT_FALSE(QQShareClient::isQQInstalled());
    EXPECT_EQ(QQShareClient::sendNewsMessage(news("http://example.test/")),
              QQSendResult::QQNotInstalled);
    QQShareClient::setQQInstalledForTesting(true);
    EXPECT_EQ(QQShareClient::sendNewsMessage(news("")), QQSendResult::MessageContentInvalid);

    EXPECT_EQ(QQShareClient::lastSharedFile(), "");
    EXPECT_FALSE(kit::fileExists(pathInHome("Library/Caches/shares")));
    EXPECT_EQ(QQShareClient::sentMessages().size(), 2u);
}

TEST_F(QQShareTest, OpenURLAnswersOnlyCallBacksForTheRegisteredApp) {
    struct Case {
        const char* url;
        bool handled;
    };
    const Case cases[] = {
        {"tencent100424468://share?result=0", true},
        {"Tencent100424468://login?result=ok", true},
        {"tencent100424468://permissions?scope=get_user_info", true},
        {"tencent100424468://other", false},
        {"tencent999://share", false},
        {"100424468://share", false},
        {"wx0123abcd://resp?errCode=0", false},
        {"not a url", false},
    };
    EXPECT_FALSE(QQShareClient::handleOpenURL("tencent100424468://share"));  // nothing registered

    auto auth = QQAuth::create("100424468", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(QQShareClient::handleOpenURL(c.url), c.handled);
    }
}

TEST_F(QQShareTest, LoginAndPermissionCallBacksReachTheNewestAuthorisationsDelegate) {
    auto older = std::make_shared<RecordingAuthDelegate>();
    auto newer = std::make_shared<RecordingAuthDelegate>();
    auto first = QQAuth::create("100424468", older);
    auto second = QQAuth::create("100424468", newer);

    for (const char* url :
         {"tencent100424468://login?result=ok", "tencent100424468://login?result=cancel",
          "tencent100424468://login?result=fail", "tencent100424468://login?result=nonetwork",
          "tencent100424468://share?result=0",
          "tencent100424468://permissions?scope=get_user_info,add_share"})
        ASSERT_TRUE(QQShareClient::handleOpenURL(url)) << url;

    EXPECT_TRUE(older->events.empty());
    EXPECT_EQ(newer->events, (std::vector<std::string>{"login", "cancelled", "failed", "no network",
                                                       "permissions"}));
    EXPECT_EQ(QQShareClient::callLog().callsNamed("requestMorePermissions").at(0).args,
              (kit::Json{{"permissions", {"get_user_info", "add_share"}}}));

    // A delegate that is gone is skipped; the address is still ours.
    newer.reset();
    EXPECT_TRUE(QQShareClient::handleOpenURL("tencent100424468://login?result=ok"));
}

}  // namespace
