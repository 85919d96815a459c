#include "kit/net/ping.h"

#include "kit/net/http_engine.h"
#include "kit/net/url.h"

namespace kit {
namespace {

class DiscardSink : public net_detail::TransferSink {
  public:
    void onResponse(const HttpResponse&) override {}
    void onData(std::string_view) override {}
    void onComplete(OptError) override {}
};

}  // namespace

bool sendPing(const std::string& url, const PingOptions& options) {
    auto parsed = Url::parseHttp(url);
    if (!parsed) return false;
    HttpRequest request;
    request.method = "GET";
    request.url = parsed->text;
    request.timeout = options.timeout;
    request.handleCookies = false;
    request.maxReplyBytes = options.maxReplyBytes;
    net_detail::startTransfer(std::move(request), std::make_shared<DiscardSink>());
    return true;
}

}  // namespace kit
