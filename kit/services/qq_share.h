// The QQ client library: an authorisation object made with the QQ app id (which also registers
// this app for sharing), sending a news message (a link with title, description and preview
// picture) to QQ, and the call-backs that the QQ apps send back by opening an address.
//
// On the desktop there is no QQ app. The client plays it: a news message that goes through is
// written into sharesDir() (share_output.h) as a text file with its title, description and address.
// Every call is recorded, and every message handed to sendNewsMessage is kept whole for tests.
//
// Call-back addresses have the scheme "tencent<appId>" of the registered app id:
//     tencent<appId>://login?result=ok|cancel|fail|nonetwork   -> the authorisation's delegate
//     tencent<appId>://permissions?scope=<a>,<b>...            -> onNeedMorePermissions
//     tencent<appId>://share?...                               -> a share's answer (not acted on)
// handleOpenURL answers true for these and false for anything else.
//
// Main thread; the state is guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/make.h"
#include "kit/services/call_log.h"

namespace kit {

class QQAuth;

// The authorisation object's call-backs. Every method has a default.
class QQAuthDelegate {
  public:
    virtual ~QQAuthDelegate() = default;
    virtual void onLoginFinished() {}
    virtual void onLoginFailed(bool /*cancelled*/) {}
    virtual void onNoNetwork() {}
    // The QQ app asks for further permissions; the delegate may pass them back with
    // auth.requestMorePermissions. The answer tells whether the delegate took care of it.
    virtual bool onNeedMorePermissions(QQAuth& /*auth*/,
                                       const std::vector<std::string>& /*permissions*/) {
        return false;
    }
};

class QQAuth : public std::enable_shared_from_this<QQAuth> {
  public:
    // Makes the authorisation object and registers `appId` for sharing (an empty id registers
    // nothing). The newest object receives the login call-backs.
    static std::shared_ptr<QQAuth> create(const std::string& appId,
                                          std::weak_ptr<QQAuthDelegate> delegate);

    const std::string& appId() const { return appId_; }
    std::shared_ptr<QQAuthDelegate> delegate() const { return delegate_.lock(); }

    // Asks the QQ app to grant further permissions (recorded; on the desktop nothing follows).
    // True when asked.
    bool requestMorePermissions(const std::vector<std::string>& permissions);

    QQAuth(MakeKey, std::string appId, std::weak_ptr<QQAuthDelegate> delegate)
        : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

  private:
    std::string appId_;
    std::weak_ptr<QQAuthDelegate> delegate_;
};

struct QQNewsMessage {
    std::string url;
    std::string title;
    std::string description;
    std::vector<std::uint8_t> previewImageData;
};

enum class QQSendResult {
    Success,
    QQNotInstalled,
    AppNotRegistered,       // no authorisation object with an app id was made
    MessageContentInvalid,  // no address
    SendFailed,             // could not be written out
};

class QQShareClient {
  public:
    // The app id registered by the newest authorisation object; empty when none.
    static std::string registeredAppId();

    // Whether a QQ app is there to take messages (on the desktop: yes, unless a test said no).
    static bool isQQInstalled();

    // Handles an address that a QQ app opened (see above), calling the authorisation's delegate
    // before answering. False when no app is registered or the address is not a call-back.
    static bool handleOpenURL(const std::string& url);

    static QQSendResult sendNewsMessage(const QQNewsMessage& message);

    // Every message handed to sendNewsMessage, in order, whatever its answer.
    static std::vector<QQNewsMessage> sentMessages();
    // The file that the last successful send wrote; empty when none.
    static std::string lastSharedFile();

    // Every call in order. Arguments: createAuth {appId}; requestMorePermissions {permissions};
    // isQQInstalled {}; handleOpenURL {url}; sendNewsMessage {url, title, description,
    // previewImageBytes}. The answer is the result (sendNewsMessage: the result's name, e.g.
    // "Success").
    static CallLog& callLog();

    static void setQQInstalledForTesting(bool installed);
    // Nothing registered, QQ installed, no messages, an empty call log.
    static void resetForTesting();
};

const char* toString(QQSendResult result);

}  // namespace kit
