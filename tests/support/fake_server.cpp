#include "support/fake_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "kit/foundation/bundle.h"

namespace pgtest {
namespace {

constexpr const char* kMovedContentType = "X-Fake-Server-Content-Type";

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view cutLine(std::string_view& rest, bool& ok) {
    auto end = rest.find("\r\n");
    if (end == std::string_view::npos) {
        ok = false;
        return {};
    }
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    ok = true;
    return line;
}

// Reads `name="value"` at the start of text; the rest follows.
bool quoted(std::string_view& text, std::string_view name, std::string& value) {
    std::string prefix = std::string(name) + "=\"";
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    auto close = text.find('"');
    if (close == std::string_view::npos) return false;
    value = std::string(text.substr(0, close));
    text.remove_prefix(close + 1);
    return true;
}

}  // namespace

// ---- replies ----

FakeReply FakeReply::json(const kit::Json& object, int status) {
    FakeReply r;
    r.status = status;
    r.body = object.dump();
    return r;
}

FakeReply FakeReply::success(const kit::Json& body) {
    kit::Json reply = {{"ret", 0}};
    if (!body.is_null()) reply["body"] = body;
    return json(reply);
}

FakeReply FakeReply::ret(long code, const std::string& newSkey) {
    kit::Json reply = {{"ret", code}};
    if (!newSkey.empty()) reply["skey"] = newSkey;
    return json(reply);
}

FakeReply FakeReply::retText(const std::string& code) {
    return json({{"ret", code}});
}

FakeReply FakeReply::raw(int status, std::string body, std::string contentType) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeReply FakeReply::serverErrorWithSkey(const std::string& newSkey, int status) {
    return json({{"ret", status}, {"skey", newSkey}}, status);
}

FakeReply FakeReply::empty(int status) {
    return raw(status, "", "application/json");
}

FakeReply FakeReply::invalidUtf8() {
    return raw(200, std::string("{\"ret\":0,\"body\":\"\xC3\x28\xFF\xFE\"}"), "application/json");
}

FakeReply FakeReply::controlCharacters() {
    return raw(200, "{\"ret\":0,\"body\":{\"title\":\"a\nb\tc\rd\"}}", "application/json");
}

FakeReply FakeReply::redirect(int status, std::string location) {
    FakeReply r = raw(status, "redirect", "text/plain");
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

FakeReply FakeReply::notFoundWithLocation(std::string location) {
    FakeReply r = raw(404, "{\"ret\":404}", "application/json");
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

FakeReply FakeReply::closeMidBody(std::string firstBytes, std::size_t announcedLength) {
    FakeReply r = raw(200, std::move(firstBytes), "application/octet-stream");
    r.kind = Kind::closeMidBody;
    r.announcedLength = std::max(announcedLength, r.body.size() + 1);
    return r;
}

FakeReply FakeReply::hang() {
    FakeReply r;
    r.kind = Kind::hang;
    return r;
}

FakeReply FakeReply::hangThen(FakeReply reply) {
    reply.kind = Kind::hang;
    return reply;
}

FakeReply FakeReply::bytes(std::string data, std::string contentType) {
    return raw(200, std::move(data), std::move(contentType));
}

FakeReply& FakeReply::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// ---- records ----

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return f.value;
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    if (token && token->deciphered) return token->param(name);
    return field(name);
}

bool parseMultipart(std::string_view body, std::vector<MultipartField>& fields,
                    std::string& problem) {
    fields.clear();
    const std::string dashBoundary = std::string("--") + kMultipartBoundary;
    std::string_view rest = body;
    bool ok = false;
    for (;;) {
        if (rest.substr(0, dashBoundary.size()) != dashBoundary) {
            problem = "a boundary line was expected";
            return false;
        }
        rest.remove_prefix(dashBoundary.size());
        if (rest == "--\r\n") return true;
        if (rest.substr(0, 2) == "--") {
            problem = "something follows the closing line";
            return false;
        }
        if (rest.substr(0, 2) != "\r\n") {
            problem = "the boundary line does not end with CR LF";
            return false;
        }
        rest.remove_prefix(2);

        MultipartField field;
        std::string_view disposition = cutLine(rest, ok);
        const std::string_view prefix = "Content-Disposition: form-data; ";
        if (!ok || disposition.substr(0, prefix.size()) != prefix) {
            problem = "a Content-Disposition line was expected";
            return false;
        }
        disposition.remove_prefix(prefix.size());
        if (!quoted(disposition, "name", field.name)) {
            problem = "the part has no quoted name";
            return false;
        }
        if (!disposition.empty()) {
            std::string fileName;
            if (disposition.substr(0, 2) != "; " ||
                (disposition.remove_prefix(2), !quoted(disposition, "filename", fileName)) ||
                !disposition.empty()) {
                problem = "the Content-Disposition line has unexpected text";
                return false;
            }
            field.fileName = fileName;
        }
        std::string_view next = cutLine(rest, ok);
        if (!ok) {
            problem = "the part ends early";
            return false;
        }
        if (field.fileName) {
            const std::string_view typePrefix = "Content-Type: ";
            if (next.substr(0, typePrefix.size()) != typePrefix) {
                problem = "a file part needs a Content-Type line";
                return false;
            }
            field.contentType = std::string(next.substr(typePrefix.size()));
            next = cutLine(rest, ok);
            if (!ok) {
                problem = "the part ends early";
                return false;
            }
        }
        if (!next.empty()) {
            problem = "an empty line was expected before the value";
            return false;
        }
        auto end = rest.find("\r\n" + dashBoundary);
        if (end == std::string_view::npos) {
            problem = "the value is not followed by a boundary line";
            return false;
        }
        field.value = std::string(rest.substr(0, end));
        rest.remove_prefix(end + 2);
        fields.push_back(std::move(field));
    }
}

// ---- the server ----

struct FakeServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable hangCv;
    uint64_t hangGeneration = 0;  // a hang ends when this changes
    std::map<std::string, FakeReply> standing;
    std::map<std::string, std::deque<FakeReply>> once;
    std::vector<std::string> keys;
    std::vector<RecordedRequest> records;

    FakeReply replyFor(const std::string& path) {
        std::lock_guard lock(mutex);
        if (auto it = once.find(path); it != once.end() && !it->second.empty()) {
            FakeReply r = std::move(it->second.front());
            it->second.pop_front();
            return r;
        }
        if (auto it = standing.find(path); it != standing.end()) return it->second;
        return FakeReply::raw(404, "", "text/plain");
    }

    void learnKey(const FakeReply& reply) {
        kit::Json parsed = kit::Json::parse(reply.body, nullptr, false);
        if (!parsed.is_object()) return;
        auto it = parsed.find("skey");
        if (it == parsed.end() || !it->is_string()) return;
        std::string key = it->get<std::string>();
        std::lock_guard lock(mutex);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }

    RecordedRequest record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        if (auto q = req.target.find('?'); q != std::string::npos)
            r.query = req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) {
            if (iequals(name, kMovedContentType))
                r.headers.emplace_back("Content-Type", value);
            else
                r.headers.emplace_back(name, value);
        }
        r.body = req.body;
        r.contentTypeIsMultipart = r.header("Content-Type") == std::string(kMultipartContentType);
        if (auto length = r.header("Content-Length"))
            r.contentLengthMatches = *length == std::to_string(r.body.size());
        r.imei = r.header("imei");
        r.multipartValid = parseMultipart(r.body, r.fields, r.multipartProblem);
        if (auto token = r.field("token")) {
            std::vector<std::string> known;
            {
                std::lock_guard lock(mutex);
                known = keys;
            }
            r.token = decipherToken(*token, known);
        }
        return r;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec = record(req);
        FakeReply reply = replyFor(req.path);
        learnKey(reply);
        uint64_t generation;
        {
            // Recorded and the hang generation taken together, so that a release that follows
            // the record is never missed.
            std::lock_guard lock(mutex);
            records.push_back(std::move(rec));
            generation = hangGeneration;
        }
        switch (reply.kind) {
            case FakeReply::Kind::hang: {
                {
                    std::unique_lock lock(mutex);
                    hangCv.wait(lock, [this, generation] { return hangGeneration != generation; });
                }
                res.status = reply.status;
                for (const auto& [n, v] : reply.headers) res.set_header(n, v);
                res.set_content(reply.body, reply.contentType);
                return;
            }
            case FakeReply::Kind::closeMidBody: {
                res.status = reply.status;
                for (const auto& [n, v] : reply.headers) res.set_header(n, v);
                auto first = reply.body;
                res.set_content_provider(reply.announcedLength, reply.contentType,
                                         [first](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(first.data(), first.size());
                                             return false;  // drop the connection
                                         });
                return;
            }
            case FakeReply::Kind::normal:
                res.status = reply.status;
                for (const auto& [n, v] : reply.headers) res.set_header(n, v);
                res.set_content(reply.body, reply.contentType);
                return;
        }
    }
};

FakeServer::FakeServer() : FakeServer(kit::BuildSettings::value("kDefaultRequestKey")) {}

FakeServer::FakeServer(std::string defaultRequestKey) : state_(std::make_shared<State>()) {
    if (!defaultRequestKey.empty()) state_->keys.push_back(std::move(defaultRequestKey));
}

FakeServer::~FakeServer() {
    stop();
}

bool FakeServer::start() {
    if (state_->thread.joinable()) return true;
    State* s = state_.get();
    auto handler = [s](const httplib::Request& req, httplib::Response& res) {
        s->handle(req, res);
    };
    s->server.Get(".*", handler);
    s->server.Post(".*", handler);
    s->server.Put(".*", handler);
    s->server.Patch(".*", handler);
    s->server.Delete(".*", handler);
    s->server.Options(".*", handler);
    // The library would take a multipart body apart itself and leave the raw body empty; the raw
    // bytes are what is under test, so the header is moved aside before the body is read.
    s->server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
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
    s->server.set_keep_alive_max_count(1);
    s->port = s->server.bind_to_any_port("127.0.0.1");
    if (s->port <= 0) return false;
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    // stop() only reaches a server whose accept loop has begun.
    while (!s->server.is_running()) std::this_thread::yield();
    return true;
}

void FakeServer::stop() {
    if (!state_->thread.joinable()) return;
    releaseHangingReplies();
    state_->server.stop();
    state_->thread.join();
}

int FakeServer::port() const {
    return state_->port;
}
std::string FakeServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/";
}
std::string FakeServer::apiBaseUrl() const {
    return baseUrl() + "api/";
}
std::string FakeServer::contentBaseUrl() const {
    return baseUrl() + "cms/";
}
void FakeServer::installAsBuildSettings() const {
    kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", apiBaseUrl());
    kit::BuildSettings::overrideForTesting("kContentApiBaseUrl", contentBaseUrl());
    kit::BuildSettings::overrideForTesting("kInstallReportUrl", url("/v1/app/wall-install"));
}

std::string FakeServer::url(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return baseUrl() + std::string(path);
}

void FakeServer::script(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->standing[path] = std::move(reply);
}

void FakeServer::scriptOnce(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->once[path].push_back(std::move(reply));
}

void FakeServer::clearScripts() {
    std::lock_guard lock(state_->mutex);
    state_->standing.clear();
    state_->once.clear();
}

void FakeServer::addKnownKey(std::string key) {
    std::lock_guard lock(state_->mutex);
    if (!key.empty()) state_->keys.push_back(std::move(key));
}

std::vector<std::string> FakeServer::knownKeys() const {
    std::lock_guard lock(state_->mutex);
    return state_->keys;
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::vector<RecordedRequest> FakeServer::requestsTo(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : state_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t FakeServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->records.size();
}

std::size_t FakeServer::requestCount(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    return std::count_if(state_->records.begin(), state_->records.end(),
                         [&](const RecordedRequest& r) { return r.path == path; });
}

void FakeServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
}

void FakeServer::releaseHangingReplies() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->hangGeneration;
    }
    state_->hangCv.notify_all();
}

}  // namespace pgtest
