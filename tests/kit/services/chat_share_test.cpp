#include "kit/services/chat_share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/foundation/app_home.h"
#include "kit/graphics/color.h"
#include "kit/services/share_output.h"
#include "support/app_home.h"

namespace {

using kit::ChatImageObject;
using kit::ChatScene;
using kit::ChatSendMessageRequest;
using kit::ChatShareClient;
using kit::ChatWebPageObject;

class RecordingDelegate : public kit::ChatShareDelegate {
  public:
    void onReq(const kit::ChatRequest& request) override { requests.push_back(request); }
    void onResp(const kit::ChatResponse& response) override { responses.push_back(response); }

    std::vector<kit::ChatRequest> requests;
    std::vector<kit::ChatResponse> responses;
};

ChatSendMessageRequest pageRequest(std::string url, ChatScene scene = ChatScene::Chat) {
    ChatSendMessageRequest request;
    request.message.title = "Title";
    request.message.description = "Description";
    request.message.thumbImage = kit::Image::imageWithColor(kit::Color::rgba(1, 0, 0));
    request.message.mediaObject = ChatWebPageObject{std::move(url)};
    request.scene = scene;
    return request;
}

ChatSendMessageRequest imageRequest(std::vector<std::uint8_t> data, ChatScene scene) {
    ChatSendMessageRequest request;
    request.message.mediaObject = ChatImageObject{std::move(data)};
    request.scene = scene;
    return request;
}

std::vector<std::uint8_t> jpegPicture() {
    return kit::Image::imageWithColor(kit::Color::rgba(0, 0.5, 1))->jpegData(1.0);
}

std::vector<std::string> sharedFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kit::sharesDir(), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ChatShareTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        ChatShareClient::resetForTesting();
    }
    void TearDown() override {
        ChatShareClient::resetForTesting();
        AppHomeTest::TearDown();
    }
};

TEST_F(ChatShareTest, RegistrationNeedsAnAppId) {
    EXPECT_FALSE(ChatShareClient::registerApp(""));
    EXPECT_EQ(ChatShareClient::registeredAppId(), "");
    EXPECT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    EXPECT_EQ(ChatShareClient::registeredAppId(), "wx0123abcd");
    EXPECT_EQ(ChatShareClient::callLog().calls(),
              (std::vector<kit::ServiceCall>{{"registerApp", {{"appId", ""}}, false},
                                             {"registerApp", {{"appId", "wx0123abcd"}}, true}}));
}

TEST_F(ChatShareTest, OpenURLAnswersOnlyCallBacksForTheRegisteredApp) {
    struct Case {
        const char* url;
        bool handled;
    };
    const Case cases[] = {
        {"wx0123abcd://resp?errCode=0", true},
        {"WX0123ABCD://resp?errCode=-2&errStr=cancelled", true},  // schemes ignore case
        {"wx0123abcd://req?type=show", true},
        {"wx0123abcd://oauth?code=1", false},
        {"wx0123abcd:resp", false},
        {"wxother://resp?errCode=0", false},
        {"tencent100://resp", false},
        {"", false},
    };
    // Before registration nothing is ours.
    EXPECT_FALSE(ChatShareClient::handleOpenURL("wx0123abcd://resp?errCode=0", nullptr));

    ASSERT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingDelegate delegate;
        EXPECT_EQ(ChatShareClient::handleOpenURL(c.url, &delegate), c.handled);
        EXPECT_EQ(ChatShareClient::handleOpenURL(c.url, nullptr), c.handled);
        if (!c.handled) {
            EXPECT_TRUE(delegate.requests.empty());
            EXPECT_TRUE(delegate.responses.empty());
        }
    }
}

TEST_F(ChatShareTest, OpenURLPassesTheAnswerOrRequestToTheDelegate) {
    ASSERT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    RecordingDelegate delegate;
    ASSERT_TRUE(ChatShareClient::handleOpenURL(
        "wx0123abcd://resp?errCode=-2&errStr=user%20cancelled&type=send", &delegate));
    ASSERT_TRUE(
        ChatShareClient::handleOpenURL("wx0123abcd://req?type=show&lang=zh%5FCN", &delegate));

    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].errorCode, -2);
    EXPECT_EQ(delegate.responses[0].errorText, "user cancelled");
    EXPECT_EQ(delegate.responses[0].type, "send");
    ASSERT_EQ(delegate.requests.size(), 1u);
    EXPECT_EQ(delegate.requests[0].type, "show");
    EXPECT_EQ(delegate.requests[0].fields, (std::map<std::string, std::string>{{"lang", "zh_CN"}}));
}

TEST_F(ChatShareTest, APageShareIsRecordedAndWrittenAsALinkFile) {
    ASSERT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    ASSERT_TRUE(ChatShareClient::sendRequest(pageRequest("http://example.test/a?b=1")));

    const std::string path = ChatShareClient::lastSharedFile();
    EXPECT_EQ(path, pathInHome("Library/Caches/shares/") + sharedFiles().at(0));
    EXPECT_TRUE(path.ends_with("-chat-link.txt")) << path;
    EXPECT_EQ(kit::readFile(path),
              "title: Title\ndescription: Description\nurl: http://example.test/a?b=1\n");

    const auto calls = ChatShareClient::callLog().callsNamed("sendRequest");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (kit::Json{{"scene", 0},
                                        {"textOnly", false},
                                        {"kind", "webPage"},
                                        {"url", "http://example.test/a?b=1"},
                                        {"title", "Title"},
                                        {"description", "Description"},
                                        {"thumbSize", {1.0, 1.0}}}));
    EXPECT_EQ(calls[0].result, true);
}

TEST_F(ChatShareTest, AnImageShareWritesThePictureItself) {
    ASSERT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    const auto jpeg = jpegPicture();
    ASSERT_TRUE(ChatShareClient::sendRequest(imageRequest(jpeg, ChatScene::Moments)));
    // A second share in the same second gets a name of its own.
    ASSERT_TRUE(ChatShareClient::sendRequest(imageRequest(jpeg, ChatScene::Moments)));

    const auto files = sharedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    for (const auto& name : files) {
        EXPECT_NE(name.find("-moments-image"), std::string::npos) << name;
        EXPECT_TRUE(name.ends_with(".jpg")) << name;
        EXPECT_EQ(kit::readFile(kit::sharesDir() + "/" + name),
                  std::string(jpeg.begin(), jpeg.end()));
    }
    const auto calls = ChatShareClient::callLog().callsNamed("sendRequest");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args["kind"], "image");
    EXPECT_EQ(calls[0].args["scene"], 1);
    EXPECT_EQ(calls[0].args["title"], nullptr);  // not set
}

TEST_F(ChatShareTest, FailedSendsAnswerFalseWriteNothingButAreKept) {
    struct Case {
        const char* name;
        bool registered;
        bool installed;
        ChatSendMessageRequest request;
    };
    ChatSendMessageRequest noMedia;
    ChatSendMessageRequest emptyText;
    emptyText.textOnly = true;
    const std::vector<Case> cases = {
        {"not registered", false, true, pageRequest("http://example.test/")},
        {"app missing", true, false, pageRequest("http://example.test/")},
        {"page without address", true, true, pageRequest("")},
        {"image data not a picture", true, true, imageRequest({1, 2, 3}, ChatScene::Chat)},
        {"empty image data", true, true, imageRequest({}, ChatScene::Chat)},
        {"no media object", true, true, noMedia},
        {"text-only without text", true, true, emptyText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatShareClient::resetForTesting();
        if (c.registered) ChatShareClient::registerApp("wx0123abcd");
        ChatShareClient::setAppInstalledForTesting(c.installed);
        EXPECT_EQ(ChatShareClient::isAppInstalled(), c.installed);

        EXPECT_FALSE(ChatShareClient::sendRequest(c.request));
        EXPECT_EQ(ChatShareClient::sentRequests().size(), 1u);
        EXPECT_EQ(ChatShareClient::callLog().callsNamed("sendRequest").at(0).result, false);
        EXPECT_EQ(ChatShareClient::lastSharedFile(), "");
        EXPECT_TRUE(sharedFiles().empty());
    }
}

TEST_F(ChatShareTest, SentRequestsKeepTheWholeMessage) {
    ASSERT_TRUE(ChatShareClient::registerApp("wx0123abcd"));
    ChatShareClient::sendRequest(pageRequest("http://example.test/", ChatScene::Moments));
    const auto sent = ChatShareClient::sentRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scene, ChatScene::Moments);
    EXPECT_EQ(sent[0].message.title, "Title");
    ASSERT_TRUE(sent[0].message.thumbImage);
    EXPECT_EQ(std::get<ChatWebPageObject>(sent[0].message.mediaObject).webpageUrl,
              "http://example.test/");
}

}  // namespace
