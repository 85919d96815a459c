/*
 * Builds scripted HTTP replies and serves them from a loopback server that records each request.
 * FakeReply's factories fill in status, body, content type, headers and kind. script and
 * scriptOnce store replies per path in the shared State. State::handle runs for every method: it
 * records the request, picks a reply (queued one-time replies first, then the standing one, else
 * 404), learns any "skey" in it, and answers normally, cut short, or held until released. One
 * mutex guards the scripts, records, keys and hang state.
 */
#include "support/fake_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "devserver/loopback_server.h"
#include "kit/foundation/bundle.h"

namespace pgtest {

// ---- replies ----

FakeReply FakeReply::json(const kit::Json& object, int status) {
    FakeReply r;
    r.status = status;
    r.body = object.dump();
    return r;
}

FakeReply FakeReply::success(const kit::Json& body) {
    kit::Json reply = {{"ret", 0}};
    // With a null body the reply is just {"ret":0}.
    if (!body.is_null()) reply["body"] = body;
    return json(reply);
}

FakeReply FakeReply::ret(long code, const std::string& newSkey) {
    kit::Json reply = {{"ret", code}};
    // An empty key leaves "skey" out.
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
    // The status serves as both the "ret" code and the HTTP status, for example
    // {"ret":500,"skey":key} sent with HTTP 500.
    return json({{"ret", status}, {"skey", newSkey}}, status);
}

FakeReply FakeReply::empty(int status) {
    return raw(status, "", "application/json");
}

FakeReply FakeReply::invalidUtf8() {
    return raw(200, std::string("{\"ret\":0,\"body\":\"\xC3\x28\xFF\xFE\"}"), "application/json");
}

FakeReply FakeReply::controlCharacters() {
    // The \n, \t and \r are real control bytes inside the C++ literal, not JSON escapes.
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
    // The announced length is always at least one byte more than what is sent, so the body always
    // arrives short: "abc" announced as 2 becomes 4.
    r.announcedLength = std::max(announcedLength, r.body.size() + 1);
    return r;
}

FakeReply FakeReply::hang() {
    // With no other fields set, a released hang answers 200 with an empty body.
    FakeReply r;
    r.kind = Kind::hang;
    return r;
}

FakeReply FakeReply::hangThen(FakeReply reply) {
    // Only the kind changes; the given status, headers and body are what is sent once the reply is
    // released.
    reply.kind = Kind::hang;
    return reply;
}

FakeReply FakeReply::bytes(std::string data, std::string contentType) {
    return raw(200, std::move(data), std::move(contentType));
}

// Returns the reply itself so header calls can be chained.
FakeReply& FakeReply::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// ---- the server ----

struct FakeServer::State {
    devserver::LoopbackServer server;

    mutable std::mutex mutex;
    std::condition_variable hangCv;
    // Each handler keeps the value seen when its request was recorded, and any later increment
    // ends every hang taken before it.
    uint64_t hangGeneration = 0;  // a hang ends when this changes
    bool stopping = false;        // stop() has begun: no reply hangs any more
    std::map<std::string, FakeReply> standing;
    std::map<std::string, std::deque<FakeReply>> once;
    std::vector<std::string> keys;
    std::vector<RecordedRequest> records;

    // A non-empty one-time queue wins. An emptied queue falls through to the standing reply, and
    // with neither the reply is 404, empty, text/plain.
    FakeReply replyFor(const std::string& path) {
        std::lock_guard lock(mutex);
        if (auto it = once.find(path); it != once.end() && !it->second.empty()) {
            FakeReply r = std::move(it->second.front());
            it->second.pop_front();
            return r;
        }
        // The standing reply is returned by copy, so it serves every later request too.
        if (auto it = standing.find(path); it != standing.end()) return it->second;
        return FakeReply::raw(404, "", "text/plain");
    }

    void learnKey(const FakeReply& reply) {
        // The parse does not throw. A body that is not a JSON object (raw text, empty, malformed)
        // teaches no key.
        kit::Json parsed = kit::Json::parse(reply.body, nullptr, false);
        if (!parsed.is_object()) return;
        auto it = parsed.find("skey");
        if (it == parsed.end() || !it->is_string()) return;
        std::string key = it->get<std::string>();
        std::lock_guard lock(mutex);
        // Empty keys and keys already known are not added again.
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }

    // The keys are copied under the lock, so the request is read and its token deciphered without
    // holding the mutex.
    RecordedRequest record(const httplib::Request& req) {
        std::vector<std::string> known;
        {
            std::lock_guard lock(mutex);
            known = keys;
        }
        return devserver::LoopbackServer::read(req, known);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        // The request is read before this reply's "skey" is learned, so a new key only applies to
        // later requests.
        RecordedRequest rec = record(req);
        FakeReply reply = replyFor(req.path);
        learnKey(reply);
        uint64_t generation;
        {
            // Recorded and the hang generation taken together, so that a release that follows
            // the record is never missed.
            std::lock_guard lock(mutex);
            // The record goes in before any hang, so requests() already shows a request that is
            // still waiting.
            records.push_back(std::move(rec));
            generation = hangGeneration;
        }
        switch (reply.kind) {
            case FakeReply::Kind::hang: {
                {
                    std::unique_lock lock(mutex);
                    // The predicate also covers spurious wake-ups. `stopping` lets requests that
                    // arrive during stop() pass straight through.
                    hangCv.wait(lock, [this, generation] {
                        return hangGeneration != generation || stopping;
                    });
                }
                res.status = reply.status;
                for (const auto& [n, v] : reply.headers) res.set_header(n, v);
                res.set_content(reply.body, reply.contentType);
                return;
            }
            case FakeReply::Kind::closeMidBody: {
                res.status = reply.status;
                for (const auto& [n, v] : reply.headers) res.set_header(n, v);
                // The body is copied into the provider, which may run after this function returns.
                auto first = reply.body;
                res.set_content_provider(reply.announcedLength, reply.contentType,
                                         [first](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(first.data(), first.size());
                                             // All the first bytes are written at once, whatever
                                             // offset is asked.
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
    // An empty default key adds no key.
    if (!defaultRequestKey.empty()) state_->keys.push_back(std::move(defaultRequestKey));
}

// Stopping here wakes any hanging handler before the server goes away.
FakeServer::~FakeServer() {
    stop();
}

bool FakeServer::start() {
    if (state_->server.isRunning()) return true;
    // The handlers capture a raw State pointer. They live in s->server, a member of the same
    // State, so they cannot outlive it.
    State* s = state_.get();
    {
        std::lock_guard lock(s->mutex);
        // The stopping flag is cleared so that replies can hang again after a restart.
        s->stopping = false;
    }
    auto handler = [s](const httplib::Request& req, httplib::Response& res) {
        s->handle(req, res);
    };
    auto& http = s->server.http();
    // The pattern ".*" routes every path of each method to the same handler.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Patch(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
    return s->server.start();
}

void FakeServer::stop() {
    if (!state_->server.isRunning()) return;
    // A request that comes in while the server stops does not hang either.
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    // Hanging handlers are woken before the server stops, so none is left waiting on hangCv.
    releaseHangingReplies();
    state_->server.stop();
}

int FakeServer::port() const {
    return state_->server.port();
}
std::string FakeServer::baseUrl() const {
    return state_->server.baseUrl();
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
    // Only one leading slash is dropped: "/a" becomes "a", and "//a" becomes "/a".
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return baseUrl() + std::string(path);
}

void FakeServer::script(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    // A new standing reply replaces any earlier one for the path.
    state_->standing[path] = std::move(reply);
}

void FakeServer::scriptOnce(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    // One-time replies queue up and are used first in, first out.
    state_->once[path].push_back(std::move(reply));
}

void FakeServer::clearScripts() {
    std::lock_guard lock(state_->mutex);
    // Recorded requests and known keys are kept.
    state_->standing.clear();
    state_->once.clear();
}

void FakeServer::addKnownKey(std::string key) {
    std::lock_guard lock(state_->mutex);
    // Unlike learned keys, a key added here is not checked for duplicates.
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
    // Paths must match exactly; no prefix or pattern matching is done.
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
        // The increment happens under the lock and the notify after it, so every handler waiting
        // now sees a new generation and answers. A request that arrives later hangs again.
        ++state_->hangGeneration;
    }
    state_->hangCv.notify_all();
}

}  // namespace pgtest
