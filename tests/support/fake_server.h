// A loopback HTTP server for tests that plays both the app server and the content server. It
// listens on 127.0.0.1 on a port of the system's choosing, records every request it receives
// (with the multipart body taken apart and the "token" field deciphered), and answers each path
// as the test scripted it. Unscripted paths get 404 with an empty body.
//
// Typical use: point the build settings' server addresses at apiBaseUrl() and contentBaseUrl(),
// script the replies, run the code under test, then wait for the outcome with
// kit::RunLoop::main().runUntil(...) and look at requests().
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devserver/wire_request.h"
#include "kit/foundation/json.h"

namespace pgtest {

// The request layer's wire format as the servers read it (shared with the development server).
using devserver::kMultipartBoundary;
using devserver::kMultipartContentType;
using devserver::MultipartField;
using devserver::parseMultipart;
using devserver::RecordedRequest;
using devserver::TokenReading;

struct FakeReply {
    enum class Kind {
        normal,        // status, headers and body as given
        closeMidBody,  // announces `announcedLength` bytes, sends `body`, closes the connection
        hang,  // answers only when released (releaseHangingReplies, or the server stops), and
               // then with status, headers and body as given (200 and empty by default)
    };
    Kind kind = Kind::normal;
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t announcedLength = 0;

    // HTTP 200 with the object as JSON.
    static FakeReply json(const kit::Json& object, int status = 200);
    // {"ret": 0, "body": body} (without "body" when it is null).
    static FakeReply success(const kit::Json& body = nullptr);
    // {"ret": code}, and "skey" when one is given (801 or -11 with a new key, for example).
    static FakeReply ret(long code, const std::string& newSkey = {});
    // {"ret": "<text>"}: the code as a JSON string.
    static FakeReply retText(const std::string& code);
    // Any status with any body.
    static FakeReply raw(int status, std::string body, std::string contentType = "text/plain");
    // HTTP 500 whose JSON body carries the key: {"ret": 500, "skey": key}.
    static FakeReply serverErrorWithSkey(const std::string& newSkey, int status = 500);
    static FakeReply empty(int status = 200);
    // A body that is not UTF-8.
    static FakeReply invalidUtf8();
    // {"ret":0,"body":{"title":"a<LF>b<TAB>c<CR>d"}} with the control characters raw inside the
    // string, which a strict JSON reader refuses.
    static FakeReply controlCharacters();
    static FakeReply redirect(int status, std::string location);
    static FakeReply notFoundWithLocation(std::string location);
    static FakeReply closeMidBody(std::string firstBytes, std::size_t announcedLength);
    static FakeReply hang();
    // Holds the reply back until released, then sends it.
    static FakeReply hangThen(FakeReply reply);
    // Bytes of a given type (pictures).
    static FakeReply bytes(std::string data, std::string contentType);

    FakeReply& withHeader(std::string name, std::string value);
};

class FakeServer {
  public:
    // Knows the build setting kDefaultRequestKey, the key that tokens use before any "skey" has
    // been issued.
    FakeServer();
    // Knows the given key instead (none when empty).
    explicit FakeServer(std::string defaultRequestKey);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Listens on 127.0.0.1 on a free port. False when it cannot.
    bool start();
    void stop();

    int port() const;
    std::string baseUrl() const;         // "http://127.0.0.1:<port>/"
    std::string apiBaseUrl() const;      // baseUrl() + "api/": the app server
    std::string contentBaseUrl() const;  // baseUrl() + "cms/": the content server
    // Points the build settings at this server for the rest of the test: kDefaultApiBaseUrl =
    // apiBaseUrl(), kContentApiBaseUrl = contentBaseUrl(), kInstallReportUrl =
    // url("/v1/app/wall-install"). (pgtest::AppHomeTest clears the overrides afterwards.)
    void installAsBuildSettings() const;

    // baseUrl() followed by the path (a leading "/" is dropped).
    std::string url(std::string_view path) const;

    // The standing reply for a path ("/api/app/index"), used for every request to it.
    void script(const std::string& path, FakeReply reply);
    // A reply for the next request to the path only; several queue up and go before the standing
    // one.
    void scriptOnce(const std::string& path, FakeReply reply);
    void clearScripts();

    // Keys used to decipher tokens: the default key, every non-empty "skey" of a JSON reply it
    // sent, and any added here.
    void addKnownKey(std::string key);
    std::vector<std::string> knownKeys() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    std::size_t requestCount() const;
    std::size_t requestCount(std::string_view path) const;
    void clearRequests();

    // Lets every hanging reply end (with a 200 and an empty body).
    void releaseHangingReplies();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pgtest
