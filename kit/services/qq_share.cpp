#include "kit/services/qq_share.h"

#include <mutex>
#include <optional>

#include "kit/foundation/shared_instance.h"
#include "kit/services/share_output.h"

namespace kit {

namespace {

struct QQState {
    std::mutex mutex;
    std::string appId;
    std::weak_ptr<QQAuth> auth;
    bool installed = true;
    std::vector<QQNewsMessage> messages;
    std::string lastFile;
    CallLog log;
};

QQState& state() {
    static constexpr SharedInstance<QQState> shared{[] { return std::make_shared<QQState>(); },
                                                    [](QQState& s) {
                                                        {
                                                            std::lock_guard lock(s.mutex);
                                                            s.appId.clear();
                                                            s.auth.reset();
                                                            s.installed = true;
                                                            s.messages.clear();
                                                            s.lastFile.clear();
                                                        }
                                                        s.log.clear();
                                                    }};
    return *shared.get();
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

}  // namespace

const char* toString(QQSendResult result) {
    switch (result) {
        case QQSendResult::Success:
            return "Success";
        case QQSendResult::QQNotInstalled:
            return "QQNotInstalled";
        case QQSendResult::AppNotRegistered:
            return "AppNotRegistered";
        case QQSendResult::MessageContentInvalid:
            return "MessageContentInvalid";
        case QQSendResult::SendFailed:
            return "SendFailed";
    }
    return "SendFailed";
}

std::shared_ptr<QQAuth> QQAuth::create(const std::string& appId,
                                       std::weak_ptr<QQAuthDelegate> delegate) {
    auto auth = kit::make<QQAuth>(appId, std::move(delegate));
    QQState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!appId.empty()) s.appId = appId;
        s.auth = auth;
    }
    s.log.record("createAuth", {{"appId", appId}});
    return auth;
}

bool QQAuth::requestMorePermissions(const std::vector<std::string>& permissions) {
    state().log.record("requestMorePermissions", {{"permissions", permissions}}, true);
    return true;
}

std::string QQShareClient::registeredAppId() {
    QQState& s = state();
    std::lock_guard lock(s.mutex);
    return s.appId;
}

bool QQShareClient::isQQInstalled() {
    QQState& s = state();
    bool installed;
    {
        std::lock_guard lock(s.mutex);
        installed = s.installed;
    }
    s.log.record("isQQInstalled", Json::object(), installed);
    return installed;
}

bool QQShareClient::handleOpenURL(const std::string& url) {
    QQState& s = state();
    std::string appId;
    std::shared_ptr<QQAuth> auth;
    {
        std::lock_guard lock(s.mutex);
        appId = s.appId;
        auth = s.auth.lock();
    }
    std::optional<CallbackUrl> parsed = CallbackUrl::parse(url);
    const bool ours = !appId.empty() && parsed && parsed->scheme == "tencent" + lowerCase(appId);
    const bool handled = ours && (parsed->host == "login" || parsed->host == "permissions" ||
                                  parsed->host == "share");
    s.log.record("handleOpenURL", {{"url", url}}, handled);
    if (!handled) return false;

    std::shared_ptr<QQAuthDelegate> delegate = auth ? auth->delegate() : nullptr;
    if (!delegate) return true;
    if (parsed->host == "login") {
        const std::string result = parsed->value("result");
        if (result == "ok")
            delegate->onLoginFinished();
        else if (result == "nonetwork")
            delegate->onNoNetwork();
        else
            delegate->onLoginFailed(result == "cancel");
    } else if (parsed->host == "permissions") {
        delegate->onNeedMorePermissions(*auth, splitList(parsed->value("scope")));
    }
    return true;
}

QQSendResult QQShareClient::sendNewsMessage(const QQNewsMessage& message) {
    QQState& s = state();
    bool registered, installed;
    {
        std::lock_guard lock(s.mutex);
        s.messages.push_back(message);
        registered = !s.appId.empty();
        installed = s.installed;
    }
    QQSendResult result = QQSendResult::Success;
    if (!installed) {
        result = QQSendResult::QQNotInstalled;
    } else if (!registered) {
        result = QQSendResult::AppNotRegistered;
    } else if (message.url.empty()) {
        result = QQSendResult::MessageContentInvalid;
    } else {
        const std::string text = "title: " + message.title + "\n" +
                                 "description: " + message.description + "\n" +
                                 "url: " + message.url + "\n";
        if (auto path = writeSharedItem("qq", "link", "txt", text)) {
            std::lock_guard lock(s.mutex);
            s.lastFile = *path;
        } else {
            result = QQSendResult::SendFailed;
        }
    }
    s.log.record("sendNewsMessage",
                 {{"url", message.url},
                  {"title", message.title},
                  {"description", message.description},
                  {"previewImageBytes", message.previewImageData.size()}},
                 toString(result));
    return result;
}

std::vector<QQNewsMessage> QQShareClient::sentMessages() {
    QQState& s = state();
    std::lock_guard lock(s.mutex);
    return s.messages;
}

std::string QQShareClient::lastSharedFile() {
    QQState& s = state();
    std::lock_guard lock(s.mutex);
    return s.lastFile;
}

CallLog& QQShareClient::callLog() {
    return state().log;
}

void QQShareClient::setQQInstalledForTesting(bool installed) {
    QQState& s = state();
    std::lock_guard lock(s.mutex);
    s.installed = installed;
}

void QQShareClient::resetForTesting() {
    SharedInstance<QQState>::reset();
}

}  // namespace kit
