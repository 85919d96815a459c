/*
 * Sends shares to the chat app and to QQ. Both chat paths fill a chat request and pass it to the
 * chat client. The page path and the picture path differ only in what media object they attach,
 * and the type picks the scene. The QQ path uses one lazily made instance. That instance stores
 * the last payload, so onLoginFinished can send it again. Delegate callbacks other than login
 * finished and extra permissions do nothing.
 */
#include "share/NPLShareInterface.h"

#include "app/PlatformInfo.h"
#include "kit/foundation/shared_instance.h"
#include "kit/services/chat_share.h"

namespace {

// doPlatformInit runs only after make_shared has finished. weak_from_this would be empty if it
// were called from the constructor.
constinit kit::SharedInstance<NPLShareInterface> sharedShares{[] {
    auto shares = std::make_shared<NPLShareInterface>();
    shares->doPlatformInit();
    return shares;
}};

// Only 0 means the chat; 1, negatives and any other value choose moments.
kit::ChatScene sceneFor(long type) {
    return type == 0 ? kit::ChatScene::Chat : kit::ChatScene::Moments;
}

}  // namespace

std::shared_ptr<NPLShareInterface> NPLShareInterface::sharedInstance() {
    return sharedShares.get();
}

void NPLShareInterface::resetSharedInstanceForTesting() {
    kit::SharedInstance<NPLShareInterface>::reset();
}

void NPLShareInterface::shareToWeiXinChat(const std::string& title, const std::string& url) {
    sharingToWeiXin(title, url, 0);
}

void NPLShareInterface::shareToWeiXinTimeLine(const std::string& title, const std::string& url) {
    sharingToWeiXin(title, url, 1);
}

void NPLShareInterface::shareImageToWeiXinChat(const std::string& title,
                                               const kit::ImagePtr& image) {
    sharingImageToWeiXin(title, image, 0);
}

void NPLShareInterface::shareImageToWeiXinTimeLine(const std::string& title,
                                                   const kit::ImagePtr& image) {
    sharingImageToWeiXin(title, image, 1);
}

void NPLShareInterface::sharingToWeiXin(const std::string& title, const std::string& url,
                                        long type) {
    kit::ChatSendMessageRequest request;
    request.textOnly = false;
    // If there is no "icon" image, the thumbnail is null and the request is still sent.
    request.message.thumbImage = kit::Image::named(kThumbImageName);
    request.message.mediaObject = kit::ChatWebPageObject{url};
    request.message.title = title;
    request.message.description = kPageDescription;
    request.scene = sceneFor(type);
    kit::ChatShareClient::sendRequest(request);
}

void NPLShareInterface::sharingImageToWeiXin(const std::string& /*title*/,
                                             const kit::ImagePtr& image, long type) {
    kit::ChatSendMessageRequest request;
    request.textOnly = false;
    // With no picture, an empty image object is still sent, with no thumbnail.
    if (image) {
        // The thumbnail is compressed to kThumbMaxLength; the full picture is sent as JPEG at
        // quality 1.0.
        request.message.thumbImage = image->imageWithCompressedMaxLength(kThumbMaxLength);
        request.message.mediaObject = kit::ChatImageObject{image->jpegData(kJpegQuality)};
    } else {
        request.message.mediaObject = kit::ChatImageObject{};
    }
    request.scene = sceneFor(type);
    kit::ChatShareClient::sendRequest(request);
}

void NPLShareInterface::doPlatformInit() {
    // If there is no QQ app id, an empty one is used.
    tencentOAuth_ = kit::QQAuth::create(PlatformInfo::sharedInstance()->qZoneAppID().value_or(""),
                                        weak_from_this());
}

void NPLShareInterface::doShareWithQzone(const std::shared_ptr<NPLShareInfo>& shareInfo) {
    // Stored before sending, so a later login can resend it; a null payload sends empty url, title
    // and description.
    shareInfo_ = shareInfo;
    kit::QQNewsMessage message;
    if (shareInfo) {
        message.url = shareInfo->url().value_or("");
        message.title = shareInfo->title();
        message.description = shareInfo->title();
    }
    if (kit::ImagePtr icon = kit::Image::named(kThumbImageName)) {
        message.previewImageData = icon->jpegData(kJpegQuality);
    }
    kit::QQShareClient::sendNewsMessage(message);
}

void NPLShareInterface::onLoginFinished() {
    doShareWithQzone(shareInfo_);
}

void NPLShareInterface::onLoginFailed(bool) {}

void NPLShareInterface::onNoNetwork() {}

bool NPLShareInterface::onNeedMorePermissions(kit::QQAuth& auth,
                                              const std::vector<std::string>& permissions) {
    auth.requestMorePermissions(permissions);
    // Asks for the extra permissions itself and returns false.
    return false;
}
