// The share payload and the share calls: page and picture messages to the chat app's two scenes,
// and news messages to QQ, with the values the app puts in them.
#include <gtest/gtest.h>

#include "share/NPLShareInfo.h"
#include "share_fixture.h"

namespace {

using kit::ChatScene;
using kit::ChatShareClient;

// It has no members of its own; everything comes from the sharing fixture.
class ShareInterfaceTest : public sharetest::ShareFixture {};

TEST_F(ShareInterfaceTest, APageShareSendsTitleDescriptionIconAndAddress) {
    NPLShareInterface::shareToWeiXinChat("T", "http://example.test/a?s=1");
    NPLShareInterface::shareToWeiXinTimeLine("T", "http://example.test/a?s=1");
    // Requests are kept in send order, so index 0 is the chat share and index 1 the moments share.
    const auto sent = ChatShareClient::sentRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].scene, ChatScene::Chat);
    EXPECT_EQ(sent[1].scene, ChatScene::Moments);
    EXPECT_FALSE(sent[0].textOnly);
    EXPECT_EQ(sent[0].message.title, "T");
    // The description is a fixed text the app supplies, not the title that was passed in.
    EXPECT_EQ(sent[0].message.description,
              "【咕噜咚咚APP】在这普通的夜，跟我一起普通地摇，找点普通的感觉，普通地燃烧~");
    EXPECT_EQ(sent[0].message.thumbImage, kit::Image::named("icon"));
    const auto* page = std::get_if<kit::ChatWebPageObject>(&sent[0].message.mediaObject);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->webpageUrl, "http://example.test/a?s=1");
    // A page share also leaves a shared file behind.
    EXPECT_FALSE(ChatShareClient::lastSharedFile().empty());
}

TEST_F(ShareInterfaceTest, APictureShareSendsTheJpegAndAThumbnailOfAtMost300Points) {
    struct Case {
        kit::Size picture;
        kit::Size thumb;
        bool timeline;
    };
    for (const Case& c :
         {Case{{1000, 500}, {300, 150}, true}, Case{{200, 100}, {200, 100}, false}}) {
        const kit::ImagePtr image = picture(c.picture);
        if (c.timeline) {
            NPLShareInterface::shareImageToWeiXinTimeLine("ignored", image);
        } else {
            NPLShareInterface::shareImageToWeiXinChat("ignored", image);
        }
        ASSERT_FALSE(ChatShareClient::sentRequests().empty());
        const auto request = ChatShareClient::sentRequests().back();
        EXPECT_EQ(request.scene, c.timeline ? ChatScene::Moments : ChatScene::Chat);
        // The title argument is not used: a picture message has no title and no description.
        EXPECT_FALSE(request.message.title);
        EXPECT_FALSE(request.message.description);
        ASSERT_TRUE(request.message.thumbImage);
        EXPECT_EQ(request.message.thumbImage->size(), c.thumb);
        const auto* data = std::get_if<kit::ChatImageObject>(&request.message.mediaObject);
        ASSERT_TRUE(data);
        // The sent bytes decode to the full-size picture, not the thumbnail.
        auto decoded = kit::Image::decode(
            std::span<const std::uint8_t>(data->imageData.data(), data->imageData.size()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.picture);
        // JPEG data begins with the byte 0xFF of its start marker.
        EXPECT_EQ(data->imageData[0], 0xFF);  // JPEG
    }
}

TEST_F(ShareInterfaceTest, AQQShareSendsTheTitleTwiceAndTheAddressAndIsKeptForALogin) {
    auto info = NPLShareInfo::shareInfoWithTitle("T", "http://example.test/u");
    auto shares = NPLShareInterface::sharedInstance();
    // The QQ client takes the app id the fixture stored.
    EXPECT_EQ(shares->tencentOAuth()->appId(), "1104");
    shares->doShareWithQzone(info);
    auto sent = kit::QQShareClient::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].title, "T");
    // The title doubles as the description.
    EXPECT_EQ(sent[0].description, "T");
    EXPECT_EQ(sent[0].url, "http://example.test/u");
    // The preview is the app icon as JPEG at full quality 1.0.
    EXPECT_EQ(sent[0].previewImageData, kit::Image::named("icon")->jpegData(1.0));

    // A completed login sends the last payload again.
    EXPECT_TRUE(kit::QQShareClient::handleOpenURL("tencent1104://login?result=ok"));
    EXPECT_EQ(kit::QQShareClient::sentMessages().size(), 2u);
    // A failed login is still handled but sends nothing more.
    EXPECT_TRUE(kit::QQShareClient::handleOpenURL("tencent1104://login?result=fail"));
    EXPECT_EQ(kit::QQShareClient::sentMessages().size(), 2u);
}

TEST(ShareInfo, PicturePayloadHasNoAddress) {
    auto info =
        NPLShareInfo::shareImageInfoWithTitle("", kit::Image::imageWithColor(kit::Color::red()));
    // An empty title is kept as an empty string, not turned into a missing one.
    EXPECT_EQ(info->title(), "");
    EXPECT_FALSE(info->url());
    EXPECT_TRUE(info->image());
    // A page payload carries no picture.
    EXPECT_FALSE(NPLShareInfo::shareInfoWithTitle("t", "u")->image());
}

}  // namespace
