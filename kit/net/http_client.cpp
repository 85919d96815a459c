#include "kit/net/http_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "kit/foundation/main_thread.h"
#include "kit/foundation/runloop.h"
#include "kit/net/http_engine.h"

namespace kit {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

}  // namespace

void HttpRequest::setHeader(std::string name, std::string value) {
    for (auto& [n, v] : headers) {
        if (iequals(n, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return findHeader(headers, name);
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    return findHeader(headers, name);
}

std::map<std::string, std::string> HttpResponse::allHeaderFields() const {
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : headers) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&key = name](const auto& f) { return iequals(f.first, key); });
        if (it == fields.end())
            fields.emplace(name, value);
        else
            it->second += ", " + value;
    }
    return fields;
}

int64_t HttpResponse::expectedContentLength() const {
    auto value = header("Content-Length");
    if (!value || value->empty()) return -1;
    char* end = nullptr;
    long long n = std::strtoll(value->c_str(), &end, 10);
    return (end && *end == '\0' && n >= 0) ? n : -1;
}

Error urlError(long code, const std::string& url, std::string description) {
    Json info = Json::object();
    info["url"] = url;
    return Error(kUrlErrorDomain, code, std::move(info), std::move(description));
}

struct HttpTaskAccess {
    static std::weak_ptr<HttpTaskDelegate>& delegate(HttpTask& t) { return t.delegate_; }
    static void setTransfer(HttpTask& t, uint64_t id) { t.transferId_ = id; }
    static uint64_t transfer(const HttpTask& t) { return t.transferId_; }
};

namespace {

// Hands the events of a delegate task to the main run loop; each is dropped there when the task
// has been cancelled in the meantime.
class DelegateSink : public net_detail::TransferSink {
  public:
    explicit DelegateSink(std::shared_ptr<HttpTask> task) : task_(std::move(task)) {}

    void onResponse(const HttpResponse& response) override {
        deliver([response](HttpTaskDelegate& d, HttpTask& t) {
            d.httpTaskDidReceiveResponse(t, response);
        });
    }
    void onData(std::string_view bytes) override {
        deliver([data = std::string(bytes)](HttpTaskDelegate& d, HttpTask& t) {
            d.httpTaskDidReceiveData(t, data);
        });
    }
    void onSendProgress(int64_t written, int64_t total, int64_t expected) override {
        deliver([=](HttpTaskDelegate& d, HttpTask& t) {
            d.httpTaskDidSendBodyData(t, written, total, expected);
        });
    }
    void onComplete(OptError error) override {
        deliver([error = std::move(error)](HttpTaskDelegate& d, HttpTask& t) {
            if (error)
                d.httpTaskDidFail(t, *error);
            else
                d.httpTaskDidFinish(t);
        });
    }

  private:
    template <typename F>
    void deliver(F&& f) {
        dispatch::main().async([task = task_, f = std::forward<F>(f)] {
            if (task->isCancelled()) return;
            auto delegate = HttpTaskAccess::delegate(*task).lock();
            if (delegate) f(*delegate, *task);
        });
    }
    std::shared_ptr<HttpTask> task_;
};

// Collects a whole exchange for a completion handler.
class CollectSink : public net_detail::TransferSink {
  public:
    CollectSink(std::shared_ptr<HttpTask> task, HttpTask::Completion completion,
                CompletionQueue queue)
        : task_(std::move(task)), completion_(std::move(completion)), queue_(queue) {}

    void onResponse(const HttpResponse& response) override { result_.response = response; }
    void onData(std::string_view bytes) override { result_.body.append(bytes); }
    void onComplete(OptError error) override {
        result_.error = std::move(error);
        auto run = [task = task_, completion = std::move(completion_),
                    result = std::move(result_)] {
            if (task->isCancelled() || !completion) return;
            completion(result);
        };
        if (queue_ == CompletionQueue::main)
            dispatch::main().async(std::move(run));
        else
            net_detail::deliverInBackground(std::move(run));
    }

  private:
    std::shared_ptr<HttpTask> task_;
    HttpTask::Completion completion_;
    CompletionQueue queue_;
    HttpResult result_;
};

}  // namespace

HttpTask::HttpTask(MakeKey, HttpRequest request) : request_(std::move(request)) {}

std::shared_ptr<HttpTask> HttpTask::start(HttpRequest request,
                                          std::weak_ptr<HttpTaskDelegate> delegate) {
    requireMainThread();
    auto task = kit::make<HttpTask>(request);
    task->delegate_ = std::move(delegate);
    auto id = net_detail::startTransfer(std::move(request), std::make_shared<DelegateSink>(task));
    HttpTaskAccess::setTransfer(*task, id);
    return task;
}

std::shared_ptr<HttpTask> HttpTask::fetch(HttpRequest request, Completion completion,
                                          CompletionQueue queue) {
    auto task = kit::make<HttpTask>(request);
    auto id = net_detail::startTransfer(
        std::move(request), std::make_shared<CollectSink>(task, std::move(completion), queue));
    HttpTaskAccess::setTransfer(*task, id);
    return task;
}

void HttpTask::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    net_detail::cancelTransfer(transferId_);
}

}  // namespace kit
