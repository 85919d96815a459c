// The chat app's share client: registration of this app by its app id, sending a web-page, image
// or text message to a chat or to the moments timeline, and the call-backs that the chat app sends
// back by opening an address.
//
// On the desktop there is no chat app. The client plays it: a message that goes through is written
// into sharesDir() (share_output.h) — a web page as a text file with its title, description and
// address, an image as its picture file, a text as a text file — so that a person can see what
// would have been shared. Every call is recorded, and every request handed to sendRequest is kept
// whole for tests.
//
// Call-back addresses have the registered app id as their scheme:
//     <appId>://resp?errCode=<n>&errStr=<text>&type=<kind>   -> the delegate's onResp
//     <appId>://req?type=<kind>&<field>=<value>...           -> the delegate's onReq
// handleOpenURL answers true for these and false for anything else.
//
// Main thread; the state is guarded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/graphics/image.h"
#include "kit/services/call_log.h"

namespace kit {

// Where a message goes; the numbers are the chat app's scene codes.
enum class ChatScene : int { Chat = 0, Moments = 1 };

struct ChatWebPageObject {
    std::string webpageUrl;
};

struct ChatImageObject {
    std::vector<std::uint8_t> imageData;  // JPEG or PNG
};

using ChatMediaObject = std::variant<std::monostate, ChatWebPageObject, ChatImageObject>;

struct ChatMediaMessage {
    std::optional<std::string> title;        // none = not set
    std::optional<std::string> description;  // none = not set
    ImagePtr thumbImage;                     // may be null
    ChatMediaObject mediaObject;
};

// One send-message request.
struct ChatSendMessageRequest {
    bool textOnly = false;  // true: `text` is the message; false: `message` is
    std::string text;
    ChatMediaMessage message;
    ChatScene scene = ChatScene::Chat;
};

// A request that the chat app makes of this app.
struct ChatRequest {
    std::string type;
    std::map<std::string, std::string> fields;  // the other values of the address
};

// The chat app's answer to a request of this app. errorCode 0 = success.
struct ChatResponse {
    int errorCode = 0;
    std::string errorText;
    std::string type;
};

// Receives the chat app's call-backs. Every method has a default.
class ChatShareDelegate {
  public:
    virtual ~ChatShareDelegate() = default;
    virtual void onReq(const ChatRequest&) {}
    virtual void onResp(const ChatResponse&) {}
};

class ChatShareClient {
  public:
    // Registers this app; false (and nothing registered) for an empty app id. A later
    // registration replaces the earlier one.
    static bool registerApp(const std::string& appId);
    // The registered app id; empty when none.
    static std::string registeredAppId();

    // Whether the chat app is there to take messages (on the desktop: yes, unless a test said no).
    static bool isAppInstalled();

    // Handles an address that the chat app opened (see above), calling the delegate (which may be
    // null) before answering. False when no app is registered or the address is not a call-back.
    static bool handleOpenURL(const std::string& url, ChatShareDelegate* delegate);

    // Sends one message. False when no app is registered, the chat app is missing, the message
    // is not valid (a text-only message without text, a media message without a media object, a
    // web page without an address, an image whose data is not a JPEG or PNG picture) or it could
    // not be written out.
    static bool sendRequest(const ChatSendMessageRequest& request);

    // Every request handed to sendRequest, in order, whatever its answer.
    static std::vector<ChatSendMessageRequest> sentRequests();
    // The file that the last successful send wrote; empty when none.
    static std::string lastSharedFile();

    // Every call in order. Arguments: registerApp {appId}; isAppInstalled {};
    // handleOpenURL {url}; sendRequest {scene, textOnly, kind ("webPage", "image", "text" or
    // "none"), title, description (null when not set), thumbSize ([w, h] points, or null), and
    // url (web page), imageDataBytes (image) or text (text only)}. The answer is the result.
    static CallLog& callLog();

    static void setAppInstalledForTesting(bool installed);
    // Nothing registered, the app installed, no requests, an empty call log.
    static void resetForTesting();
};

}  // namespace kit
