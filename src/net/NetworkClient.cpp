/*
 * Runs one POST at a time through a kit::HttpTask, gathers the reply bytes and passes each task
 * event on to a weakly held delegate. Events from any task other than the current one are ignored.
 * On a finished reply the request key is stored before the delegate hears of it.
 */
#include "net/NetworkClient.h"

#include "app/AppConfigurationManager.h"
#include "kit/foundation/key_store.h"
#include "kit/foundation/user_defaults.h"
#include "kit/net/json_reader.h"
#include "kit/net/multipart.h"

NetworkClient::NetworkClient(kit::MakeKey) {}

NetworkClient::~NetworkClient() {
    // Cancels any task still running, so it reports nothing after the client is gone.
    clearStatus();
}

void NetworkClient::clearStatus() {
    if (urlConnection_) {
        urlConnection_->cancel();
        urlConnection_.reset();
    }
    acceptedData_.clear();
}

int NetworkClient::connect() {
    return connectWithUrl(requestUrl_, postData_);
}

// Clearing comes first, so even an empty URL cancels the previous request and drops its bytes
// before kNoUrl is returned.
int NetworkClient::connectWithUrl(const std::string& url, const std::string& postData) {
    clearStatus();
    if (url.empty()) return kNoUrl;

    kit::HttpRequest request;
    request.method = "POST";
    request.url = url;
    if (isFormData_) {
        request.setHeader("Content-Type", kit::MultipartBody::contentTypeFor(kMultipartBoundary));
    }
    // An empty body sends neither Content-Length nor a body.
    if (!postData.empty()) {
        request.setHeader("Content-Length", std::to_string(postData.size()));
        request.body = postData;
    }
    if (auto imei = AppConfigurationManager::sharedInstance()->getImei()) {
        request.setHeader("imei", *imei);
    }
    // The task gets the client weakly; weak_from_this and the shared_from_this calls below need
    // the client to be owned by a shared_ptr.
    urlConnection_ = kit::HttpTask::start(std::move(request), weak_from_this());
    return kStarted;
}

void NetworkClient::cancel() {
    clearStatus();
    // The delegate is dropped as well, so later connects report to no one until setDelegate is
    // called again.
    delegate_.reset();
}

bool NetworkClient::isAcceptableRequestKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxRequestKeyLength) return false;
    // The three-character view is needed so that NUL is searched for too; a plain literal would
    // end at it. A key of 1025 bytes fails the length check.
    if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    return key.find(kMultipartBoundary) == std::string_view::npos;
}

void NetworkClient::saveSkey() {
    // Strictly: a reply that only parses after cleaning carries no key.
    kit::JsonReading reading = kit::readJson(acceptedData_);
    if (!reading || !reading.value.is_object()) return;
    auto it = reading.value.find(kRequestKeyName);
    if (it == reading.value.end() || !it->is_string()) return;
    const std::string& key = it->get_ref<const std::string&>();
    if (!isAcceptableRequestKey(key)) return;
    // The user-defaults copy is removed only when the key store accepted the new key.
    if (kit::KeyStore::shared()->set(kRequestKeyName, key)) {
        // A key left in the user defaults by an earlier installation is no longer needed.
        auto defaults = kit::UserDefaults::standard();
        if (defaults->objectForKey(kRequestKeyName)) defaults->removeObjectForKey(kRequestKeyName);
    }
}

void NetworkClient::httpTaskDidReceiveResponse(kit::HttpTask& task,
                                               const kit::HttpResponse& response) {
    // A cancelled or replaced task no longer matches urlConnection_, so its late events are
    // dropped.
    if (!isCurrent(task)) return;
    // Keeps the client alive while the delegate runs, in case the delegate drops it.
    auto self = shared_from_this();
    responseHeader_ = response.allHeaderFields();
    statusCode_ = response.statusCode;
    if (auto d = delegate_.lock()) d->clientDidReceiveResponse(*this, response);
}

void NetworkClient::httpTaskDidReceiveData(kit::HttpTask& task, const std::string& data) {
    if (!isCurrent(task)) return;
    auto self = shared_from_this();
    // Appended before the report, so acceptedData already includes this chunk.
    acceptedData_.append(data);
    if (auto d = delegate_.lock()) d->clientDidReceiveData(*this, data);
}

void NetworkClient::httpTaskDidSendBodyData(kit::HttpTask& task, int64_t bytesWritten,
                                            int64_t totalBytesWritten,
                                            int64_t totalBytesExpectedToWrite) {
    if (!isCurrent(task)) return;
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) {
        d->clientDidSendBodyData(*this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
    }
}

void NetworkClient::httpTaskDidFinish(kit::HttpTask& task) {
    if (!isCurrent(task)) return;
    // Held until the report has returned: the delegate may restart or drop this client.
    auto self = shared_from_this();
    // Reset first, so a delegate that reconnects inside clientDidFinish starts a fresh task and
    // clearStatus has no finished task to cancel.
    urlConnection_.reset();
    // Runs before the report, so a re-send made from the call-back is enciphered with the new key.
    saveSkey();
    // A copy: a reconnect in the call-back clears acceptedData_ while the delegate still reads
    // data.
    const std::string data = acceptedData_;
    if (auto d = delegate_.lock()) d->clientDidFinish(*this, data, std::nullopt);
}

// A failed exchange stores no key; the delegate gets the partial bytes and the error.
void NetworkClient::httpTaskDidFail(kit::HttpTask& task, const kit::Error& error) {
    if (!isCurrent(task)) return;
    auto self = shared_from_this();
    urlConnection_.reset();
    const std::string data = acceptedData_;
    const kit::OptError failure = error;
    if (auto d = delegate_.lock()) d->clientDidFinish(*this, data, failure);
}
