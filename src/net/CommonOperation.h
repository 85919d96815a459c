// The base of every server operation: one multipart POST to the app server or the content server,
// one JSON reply, one call-back to whoever asked for it.
//
// A subclass sets, in its constructor, the action (path under the base address) or a full URL, a
// base address when it is not the app server's, `isNormalPost` when its parameters go out as
// plain fields rather than in the one enciphered field "token", and its call-back selector. It
// extends paramDict(), reads its result in generateResponse() and hands it on in
// callbackInvocationOnObject().
//
// Operations are sent, re-sent and routed by the request registry (RequestorAssistant); each send
// rebuilds parameters, body and URL, so that the token is enciphered with the key stored at that
// moment. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/error.h"
#include "kit/foundation/json.h"
#include "kit/foundation/make.h"
#include "net/NetworkClient.h"
#include "net/Requestor.h"

class CommonOperation;

// Request parameters: text values by name, enumerated in the order they were first set.
class ParamDict {
  public:
    using Pair = std::pair<std::string, std::string>;

    ParamDict() = default;
    ParamDict(std::initializer_list<Pair> pairs);

    // Sets the value; a name already present keeps its place.
    void set(const std::string& name, std::string value);
    void remove(const std::string& name);
    const std::string* get(const std::string& name) const;

    bool empty() const { return pairs_.empty(); }
    std::size_t size() const { return pairs_.size(); }
    std::vector<Pair>::const_iterator begin() const { return pairs_.begin(); }
    std::vector<Pair>::const_iterator end() const { return pairs_.end(); }

  private:
    std::vector<Pair> pairs_;
};

// One file to attach: the part name and either a path, or file name, MIME type and bytes.
struct FileParam {
    std::optional<std::string> name;
    std::optional<std::string> filePath;
    std::optional<std::string> fileName;
    std::optional<std::string> mimeType;
    std::optional<std::string> fileData;
};

// A call-back ready to be made: the requestor, the selector and the arguments.
struct CallbackInvocation {
    std::shared_ptr<Requestor> target;
    std::string selector;
    CallbackArguments arguments;

    void invoke() const;
};

// The object that sent an operation and hears the end of each of its exchanges.
class CommonOperationDelegate {
  public:
    virtual ~CommonOperationDelegate() = default;
    virtual void operationDidFinish(const std::shared_ptr<CommonOperation>& /*operation*/,
                                    const kit::OptError& /*error*/) {}
};

class CommonOperation : public NetworkClientDelegate,
                        public std::enable_shared_from_this<CommonOperation> {
  public:
    static constexpr const char* kBoundary = NetworkClient::kMultipartBoundary;
    static constexpr const char* kHttpErrorDomain = "rfc.http.error";
    static constexpr const char* kApiErrorDomain = "api.forum.error";
    // The toast shown for an HTTP status other than 200.
    static constexpr const char* kNetworkErrorMessage = "网络错误";

    explicit CommonOperation(kit::MakeKey key);
    ~CommonOperation() override;
    CommonOperation(const CommonOperation&) = delete;
    CommonOperation& operator=(const CommonOperation&) = delete;

    // ---- properties ----
    const std::shared_ptr<NetworkClient>& networkClient() const { return networkClient_; }
    // A full URL; when non-empty it overrides baseApiUrl and action.
    const std::string& requestURLString() const { return requestURLString_; }
    void setRequestURLString(std::string v) { requestURLString_ = std::move(v); }
    const std::string& action() const { return action_; }
    void setAction(std::string v) { action_ = std::move(v); }
    // The error of the last finished exchange; none on success.
    const kit::OptError& errorMessage() const { return errorMessage_; }
    void setErrorMessage(kit::OptError v) { errorMessage_ = std::move(v); }
    // The requestor's call-back selector; empty for none.
    const std::string& protocolMethod() const { return protocolMethod_; }
    void setProtocolMethod(std::string v) { protocolMethod_ = std::move(v); }
    bool useUserToken() const { return useUserToken_; }
    void setUseUserToken(bool v) { useUserToken_ = v; }
    std::weak_ptr<CommonOperationDelegate> operationDelegate() const { return operationDelegate_; }
    void setOperationDelegate(std::weak_ptr<CommonOperationDelegate> d) {
        operationDelegate_ = std::move(d);
    }
    uint64_t referenceNumber() const { return referenceNumber_; }
    void setReferenceNumber(uint64_t v) { referenceNumber_ = v; }
    bool shouldRetry() const { return shouldRetry_; }
    void setShouldRetry(bool v) { shouldRetry_ = v; }
    const std::string& baseApiUrl() const { return baseApiUrl_; }
    void setBaseApiUrl(std::string v) { baseApiUrl_ = std::move(v); }
    // False: the parameters travel enciphered in the field "token"; true: as plain fields.
    bool isNormalPost() const { return isNormalPost_; }
    void setIsNormalPost(bool v) { isNormalPost_ = v; }
    // Re-sends in a row after the request key was refused; kept by the registry.
    int skeyResendCount() const { return skeyResendCount_; }
    void setSkeyResendCount(int v) { skeyResendCount_ = v; }

    // ---- request side ----
    // Builds body and URL and starts the client: NetworkClient::kStarted, or kNoUrl when the URL
    // is empty and nothing was started.
    virtual int operation();
    // requestURLString; else baseApiUrl + action; else the build setting kDefaultApiBaseUrl +
    // action.
    std::string requestUrl() const;
    // "name=value&name=value" in the parameters' order, nothing escaped.
    std::string unEncryptedPostDataStr(const ParamDict& params) const;
    // The value of the field "token" for the parameter text.
    std::string encryptParamStr(const std::string& paramStr) const;
    // The MIME type of a local file by its name's extension; none when no file exists there.
    static std::optional<std::string> mimeTypeWithFilePath(const std::string& path);
    // The bytes of one file part, or none (with a console line) when the description is
    // unusable.
    std::optional<std::string> partOfBodyOfFile(const FileParam& file,
                                                const std::string& boundary) const;
    // The multipart body: one part per field (the parameters, or the one field "token"), then
    // the file parts, then the closing line.
    std::string postDataFromParamDict(const ParamDict& params,
                                      const std::optional<std::vector<FileParam>>& files) const;
    // Stops the client; no call-back follows.
    void cancelOperation();
    virtual std::optional<std::vector<FileParam>> fileParamList();
    // "appid" and "openid", both the app id of the settings store (neither when the store has
    // none). Subclasses add theirs.
    virtual ParamDict paramDict();

    // ---- reply side ----
    // Stores the outcome and tells the operation delegate.
    void finishOperationWithError(kit::OptError error);
    // The checks of a finished reply, in order: status, text, JSON, "ret".
    kit::OptError dealWithData(const std::string& data);
    // A non-zero "ret" of the reply (none or nil counts as 0).
    kit::OptError checkForumAPIError(const kit::Json* reply) const;
    // A status other than 200, with the toast.
    kit::OptError checkResponseError(int32_t statusCode,
                                     const std::map<std::string, std::string>& responseHeader,
                                     const std::string& responseData) const;
    // Builds the call-back with callbackInvocationOnObject and makes it at once.
    void callProtocolMethodOnObject(const std::shared_ptr<Requestor>& requestor);
    // The call-back of `selector` on `target` with this operation, errorMessage and `values`;
    // none (with a console line where it says why) when the target has no such call-back or it
    // takes fewer than the operation and the error.
    std::optional<CallbackInvocation> invocationOnTarget(const std::shared_ptr<Requestor>& target,
                                                         const std::string& selector,
                                                         CallbackValues values);
    // Reads the result out of the reply (nil for an empty body). The base reads nothing.
    virtual void generateResponse(const kit::Json* reply);
    // The call-back for the requestor; the base passes no results.
    virtual std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor);

    // NetworkClientDelegate
    void clientDidFinish(NetworkClient& client, const std::string& data,
                         const kit::OptError& error) override;

    // How the "网络错误" toast is shown; nullptr = the app's toast maker.
    static void setPromptHandler(std::function<void(const std::string&)> handler);

  protected:
    // Makes this operation the client's delegate at its first send. (The delegate is held
    // weakly, which needs the operation's owner, not yet there in the constructor.)
    void attachClient();

  private:
    std::shared_ptr<NetworkClient> networkClient_;
    std::string requestURLString_;
    std::string action_;
    kit::OptError errorMessage_;
    std::string protocolMethod_;
    bool useUserToken_ = false;
    std::weak_ptr<CommonOperationDelegate> operationDelegate_;
    uint64_t referenceNumber_ = 0;
    bool shouldRetry_ = true;
    std::string baseApiUrl_;
    bool isNormalPost_ = false;
    int skeyResendCount_ = 0;
    bool clientAttached_ = false;
};
