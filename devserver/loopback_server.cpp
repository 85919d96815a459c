#include "devserver/loopback_server.h"

namespace devserver {
namespace {

// The header under which the request's Content-Type waits while the body is read raw.
constexpr const char* kMovedContentType = "X-Loopback-Server-Content-Type";

}  // namespace

LoopbackServer::LoopbackServer() {
    // The library takes a multipart body apart itself and leaves the raw body empty; the raw bytes
    // are what the wire format is read from, so the header is moved aside before the body is read.
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& request = const_cast<httplib::Request&>(req);  // the server's own, non-const object
        auto it = request.headers.find("Content-Type");
        if (it != request.headers.end()) {
            request.headers.emplace(kMovedContentType, it->second);
            request.headers.erase(it);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One request per connection: an idle kept-alive connection would hold up stop() for the
    // library's keep-alive time.
    server_.set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start(int port) {
    if (thread_.joinable()) return true;
    if (port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server whose accept loop has begun.
    while (!server_.is_running()) std::this_thread::yield();
    return true;
}

void LoopbackServer::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

RecordedRequest LoopbackServer::read(const httplib::Request& req,
                                     const std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : req.headers) {
        if (headerNameEquals(name, kMovedContentType))
            headers.emplace_back("Content-Type", value);
        else
            headers.emplace_back(name, value);
    }
    return readRequest(req.method, req.path, req.target, std::move(headers), req.body, keys);
}

}  // namespace devserver
