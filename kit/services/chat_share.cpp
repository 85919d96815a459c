#include "kit/services/chat_share.h"

#include <mutex>
#include <string_view>

#include "kit/foundation/shared_instance.h"
#include "kit/foundation/text_number.h"
#include "kit/services/share_output.h"

namespace kit {

namespace {

struct ChatState {
    std::mutex mutex;
    std::string appId;
    bool installed = true;
    std::vector<ChatSendMessageRequest> requests;
    std::string lastFile;
    CallLog log;
};

ChatState& state() {
    static constexpr SharedInstance<ChatState> shared{[] { return std::make_shared<ChatState>(); },
                                                      [](ChatState& s) {
                                                          {
                                                              std::lock_guard lock(s.mutex);
                                                              s.appId.clear();
                                                              s.installed = true;
                                                              s.requests.clear();
                                                              s.lastFile.clear();
                                                          }
                                                          s.log.clear();
                                                      }};
    return *shared.get();
}

const char* sceneName(ChatScene scene) {
    return scene == ChatScene::Chat ? "chat" : "moments";
}

Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json describe(const ChatSendMessageRequest& request) {
    Json args = {{"scene", static_cast<int>(request.scene)}, {"textOnly", request.textOnly}};
    if (request.textOnly) {
        args["kind"] = "text";
        args["text"] = request.text;
        return args;
    }
    const ChatMediaMessage& message = request.message;
    if (const auto* page = std::get_if<ChatWebPageObject>(&message.mediaObject)) {
        args["kind"] = "webPage";
        args["url"] = page->webpageUrl;
    } else if (const auto* image = std::get_if<ChatImageObject>(&message.mediaObject)) {
        args["kind"] = "image";
        args["imageDataBytes"] = image->imageData.size();
    } else {
        args["kind"] = "none";
    }
    args["title"] = optionalText(message.title);
    args["description"] = optionalText(message.description);
    if (message.thumbImage) {
        const Size size = message.thumbImage->size();
        args["thumbSize"] = Json::array({size.width, size.height});
    } else {
        args["thumbSize"] = nullptr;
    }
    return args;
}

// The file that shows the message on the desktop; none when the message is not valid.
struct SharedItem {
    std::string kind, extension, bytes;
};

std::optional<SharedItem> itemFor(const ChatSendMessageRequest& request) {
    if (request.textOnly) {
        if (request.text.empty()) return std::nullopt;
        return SharedItem{"text", "txt", request.text + "\n"};
    }
    const ChatMediaMessage& message = request.message;
    if (const auto* page = std::get_if<ChatWebPageObject>(&message.mediaObject)) {
        if (page->webpageUrl.empty()) return std::nullopt;
        std::string text = "title: " + message.title.value_or("") + "\n" +
                           "description: " + message.description.value_or("") + "\n" +
                           "url: " + page->webpageUrl + "\n";
        return SharedItem{"link", "txt", std::move(text)};
    }
    if (const auto* image = std::get_if<ChatImageObject>(&message.mediaObject)) {
        std::string_view data(reinterpret_cast<const char*>(image->imageData.data()),
                              image->imageData.size());
        auto extension = pictureExtension(data);
        if (!extension) return std::nullopt;
        return SharedItem{"image", *extension, std::string(data)};
    }
    return std::nullopt;
}

}  // namespace

bool ChatShareClient::registerApp(const std::string& appId) {
    ChatState& s = state();
    const bool ok = !appId.empty();
    {
        std::lock_guard lock(s.mutex);
        if (ok) s.appId = appId;
    }
    s.log.record("registerApp", {{"appId", appId}}, ok);
    return ok;
}

std::string ChatShareClient::registeredAppId() {
    ChatState& s = state();
    std::lock_guard lock(s.mutex);
    return s.appId;
}

bool ChatShareClient::isAppInstalled() {
    ChatState& s = state();
    bool installed;
    {
        std::lock_guard lock(s.mutex);
        installed = s.installed;
    }
    s.log.record("isAppInstalled", Json::object(), installed);
    return installed;
}

bool ChatShareClient::handleOpenURL(const std::string& url, ChatShareDelegate* delegate) {
    ChatState& s = state();
    std::string appId;
    {
        std::lock_guard lock(s.mutex);
        appId = s.appId;
    }
    std::optional<CallbackUrl> parsed = CallbackUrl::parse(url);
    const bool ours = !appId.empty() && parsed && parsed->scheme == lowerCase(appId);
    const bool handled = ours && (parsed->host == "resp" || parsed->host == "req");
    s.log.record("handleOpenURL", {{"url", url}}, handled);
    if (!handled || !delegate) return handled;
    if (parsed->host == "resp") {
        ChatResponse response;
        response.errorCode = static_cast<int>(parseLeadingInteger(parsed->value("errCode", "0")));
        response.errorText = parsed->value("errStr");
        response.type = parsed->value("type");
        delegate->onResp(response);
    } else {
        ChatRequest request;
        request.type = parsed->value("type");
        request.fields = parsed->query;
        request.fields.erase("type");
        delegate->onReq(request);
    }
    return true;
}

bool ChatShareClient::sendRequest(const ChatSendMessageRequest& request) {
    ChatState& s = state();
    bool registered, installed;
    {
        std::lock_guard lock(s.mutex);
        s.requests.push_back(request);
        registered = !s.appId.empty();
        installed = s.installed;
    }
    bool ok = false;
    if (registered && installed) {
        if (auto item = itemFor(request)) {
            if (auto path = writeSharedItem(sceneName(request.scene), item->kind, item->extension,
                                            item->bytes)) {
                std::lock_guard lock(s.mutex);
                s.lastFile = *path;
                ok = true;
            }
        }
    }
    s.log.record("sendRequest", describe(request), ok);
    return ok;
}

std::vector<ChatSendMessageRequest> ChatShareClient::sentRequests() {
    ChatState& s = state();
    std::lock_guard lock(s.mutex);
    return s.requests;
}

std::string ChatShareClient::lastSharedFile() {
    ChatState& s = state();
    std::lock_guard lock(s.mutex);
    return s.lastFile;
}

CallLog& ChatShareClient::callLog() {
    return state().log;
}

void ChatShareClient::setAppInstalledForTesting(bool installed) {
    ChatState& s = state();
    std::lock_guard lock(s.mutex);
    s.installed = installed;
}

void ChatShareClient::resetForTesting() {
    SharedInstance<ChatState>::reset();
}

}  // namespace kit
