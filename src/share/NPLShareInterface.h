// Sharing to the chat app (a chat or the moments timeline) and to QQ, through their client
// libraries (kit/services). A page share sends the title, the app's fixed description, the app
// icon as thumbnail and the address; a picture share sends the picture as JPEG with a thumbnail of
// at most 300 points. What the share apps answer is not acted on: a share that does not go
// through fails silently.
//
// The chat shares are class methods; the QQ share goes through the one instance, which holds the
// QQ authorisation object (made with the QQ app id of PlatformInfo) and the last QQ payload, sent
// again when a login completes.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/image.h"
#include "kit/services/qq_share.h"
#include "share/NPLShareInfo.h"

class NPLShareInterface : public kit::QQAuthDelegate,
                          public std::enable_shared_from_this<NPLShareInterface> {
  public:
    static constexpr const char* kPageDescription =
        "【咕噜咚咚APP】在这普通的夜，跟我一起普通地摇，找点普通的感觉，普通地燃烧~";
    static constexpr const char* kThumbImageName = "icon";
    static constexpr double kThumbMaxLength = 300;
    static constexpr double kJpegQuality = 1.0;

    // Made on first use (which makes the QQ authorisation object).
    static std::shared_ptr<NPLShareInterface> sharedInstance();
    static void resetSharedInstanceForTesting();

    // Page shares: type 0 the chat, any other the moments timeline.
    static void shareToWeiXinChat(const std::string& title, const std::string& url);
    static void shareToWeiXinTimeLine(const std::string& title, const std::string& url);
    static void sharingToWeiXin(const std::string& title, const std::string& url, long type);
    // Picture shares; the title does not enter the message.
    static void shareImageToWeiXinChat(const std::string& title, const kit::ImagePtr& image);
    static void shareImageToWeiXinTimeLine(const std::string& title, const kit::ImagePtr& image);
    static void sharingImageToWeiXin(const std::string& title, const kit::ImagePtr& image,
                                     long type);

    // Makes the QQ authorisation object with this instance as its delegate.
    void doPlatformInit();
    // Stores the payload and sends it to QQ as a news message (title, the title again as
    // description, the address, the app icon as preview).
    void doShareWithQzone(const std::shared_ptr<NPLShareInfo>& shareInfo);

    const std::shared_ptr<kit::QQAuth>& tencentOAuth() const { return tencentOAuth_; }
    const std::shared_ptr<NPLShareInfo>& shareInfo() const { return shareInfo_; }

    // kit::QQAuthDelegate
    void onLoginFinished() override;
    void onLoginFailed(bool cancelled) override;
    void onNoNetwork() override;
    bool onNeedMorePermissions(kit::QQAuth& auth,
                               const std::vector<std::string>& permissions) override;

  private:
    std::shared_ptr<kit::QQAuth> tencentOAuth_;
    std::shared_ptr<NPLShareInfo> shareInfo_;
};
