// The connection client of a server operation: one HTTP POST at a time, reported to its delegate
// (the owning operation) on the main run loop.
//
// Every operation owns one client and starts it again for each send; a new start cancels what is
// still running. Before a finished reply is reported, a new request key ("skey") found in it is
// stored in the key store, so that every later request to either server is enciphered with it.
//
// Redirects: a 301, 302, 303, 307 or 308 answer with a Location is followed as the HTTP layer
// proposes it (a POST becomes a GET after 301, 302 and 303); an answer of 400 or more is never
// taken as a redirect and is delivered as it is, Location and all.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/foundation/error.h"
#include "kit/foundation/make.h"
#include "kit/net/http_client.h"

class NetworkClient;

// What a client tells its owner. Only clientDidFinish is required.
class NetworkClientDelegate {
  public:
    virtual ~NetworkClientDelegate() = default;
    // Once per exchange: at its end (`error` none, `data` the whole reply) or when the connection
    // fails (`data` the bytes received so far, `error` the connection's error).
    virtual void clientDidFinish(NetworkClient& client, const std::string& data,
                                 const kit::OptError& error) = 0;
    virtual void clientDidReceiveResponse(NetworkClient& /*client*/,
                                          const kit::HttpResponse& /*response*/) {}
    virtual void clientDidReceiveData(NetworkClient& /*client*/, const std::string& /*data*/) {}
    virtual void clientDidSendBodyData(NetworkClient& /*client*/, int64_t /*bytesWritten*/,
                                       int64_t /*totalBytesWritten*/,
                                       int64_t /*totalBytesExpectedToWrite*/) {}
};

class NetworkClient : public kit::HttpTaskDelegate,
                      public std::enable_shared_from_this<NetworkClient> {
  public:
    // Start results.
    static constexpr int kStarted = 0;
    static constexpr int kNoUrl = 2;
    // The multipart boundary shared with the body builder.
    static constexpr const char* kMultipartBoundary = "qytxaghiXIGixgIXUGi";
    // The key store item that holds the request key.
    static constexpr const char* kRequestKeyName = "skey";
    // The longest request key that is accepted from a reply, in bytes.
    static constexpr std::size_t kMaxRequestKeyLength = 1024;

    explicit NetworkClient(kit::MakeKey key);
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // The header fields and status of the last HTTP response (status 0 before the first).
    const std::map<std::string, std::string>& responseHeader() const { return responseHeader_; }
    int64_t statusCode() const { return statusCode_; }

    const std::string& requestUrl() const { return requestUrl_; }
    void setRequestUrl(std::string url) { requestUrl_ = std::move(url); }
    const std::string& postData() const { return postData_; }
    void setPostData(std::string data) { postData_ = std::move(data); }
    // Kept for the operation; the client does nothing with it.
    bool useUserToken() const { return useUserToken_; }
    void setUseUserToken(bool v) { useUserToken_ = v; }
    std::weak_ptr<NetworkClientDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NetworkClientDelegate> d) { delegate_ = std::move(d); }
    // True: the request carries the multipart Content-Type header.
    bool isFormData() const { return isFormData_; }
    void setIsFormData(bool v) { isFormData_ = v; }
    // The reply bytes received so far.
    const std::string& acceptedData() const { return acceptedData_; }
    // The running request, if any.
    const std::shared_ptr<kit::HttpTask>& urlConnection() const { return urlConnection_; }

    // Cancels the running request and drops its bytes; the status and header stay.
    void clearStatus();
    // connectWithUrl with requestUrl() and postData().
    int connect();
    // Starts one POST: kStarted, or kNoUrl (nothing started) for an empty URL.
    int connectWithUrl(const std::string& url, const std::string& postData);
    // clearStatus, then forgets the delegate: nothing more is reported, for this exchange or any
    // later one.
    void cancel();
    // Stores the "skey" of the received reply as the request key when it is acceptable.
    void saveSkey();

    // A key fit to be the request key: non-empty, at most kMaxRequestKeyLength bytes, without
    // CR, LF or NUL, and not containing the multipart boundary (it travels in the body).
    static bool isAcceptableRequestKey(std::string_view key);

    // kit::HttpTaskDelegate
    void httpTaskDidReceiveResponse(kit::HttpTask& task,
                                    const kit::HttpResponse& response) override;
    void httpTaskDidReceiveData(kit::HttpTask& task, const std::string& data) override;
    void httpTaskDidSendBodyData(kit::HttpTask& task, int64_t bytesWritten,
                                 int64_t totalBytesWritten,
                                 int64_t totalBytesExpectedToWrite) override;
    void httpTaskDidFinish(kit::HttpTask& task) override;
    void httpTaskDidFail(kit::HttpTask& task, const kit::Error& error) override;

  private:
    bool isCurrent(const kit::HttpTask& task) const { return urlConnection_.get() == &task; }

    std::map<std::string, std::string> responseHeader_;
    int64_t statusCode_ = 0;
    std::string requestUrl_;
    std::string postData_;
    bool useUserToken_ = false;
    std::weak_ptr<NetworkClientDelegate> delegate_;
    bool isFormData_ = false;
    std::string acceptedData_;
    std::shared_ptr<kit::HttpTask> urlConnection_;
};
