// The local development server: the app server's and the content server's APIs and the content
// site on 127.0.0.1, with sample data of our own, speaking the request layer's real wire format
// (multipart bodies, the "token" field deciphered with the server's own cipher code, JSON replies
// with "ret" and "body"). The program partygame-devserver runs one for the demo and the
// end-to-end scripts; tests start one in-process on a free port.
//
// Addresses, under baseUrl():
//   api/...   the app server (the build setting kDefaultApiBaseUrl points here): the start-up
//             ad list and the ads' statistics pings
//   cms/...   the content server's API (kContentApiBaseUrl)
//   site/...  the content site: article pages and pictures, the ads' pictures and pages
//
// The routes come in server areas, one file each (content_routes.cpp, ...), each listed once in
// areas.cpp; an area adds its routes through Routes.
//
// Handlers run on the server's own threads; what they share is theirs to guard.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/wire_request.h"
#include "kit/foundation/json.h"

namespace devserver {

struct Options {
    int port = 0;              // 0: a free port of the system's choosing
    std::string requestKey;    // the key of tokens made before any "skey"; empty: the build
                               // setting kDefaultRequestKey
    int articleCount = 16;     // sample articles of the content area
    bool logRequests = false;  // one line per request on standard output
    double adListDelay = 0;    // seconds the start-up ad list is held back (a slow server)
    long adSeconds = -1;       // the display time of every start-up ad; -1: each ad's own
};

// A request as a route sees it.
struct Request : RecordedRequest {
    std::vector<std::string> matches;  // a GET route's pattern groups; [0] is the whole path
    std::string origin;                // "http://<the Host header the client used>"
};

// What a server area adds its routes through.
class Routes {
  public:
    // An API of the request layer: a POST to `path` ("/cms/v1/content/list"). The handler gets
    // the request read from the wire and answers the reply object. The server itself answers a
    // token made with a key it does not know with {"ret": 801, "skey": <its key>} (the app then
    // sends again with that key), and a body that is not the wire format, or a token that does not
    // open, with HTTP 400.
    using ApiHandler = std::function<kit::Json(const Request&)>;
    void api(const std::string& path, ApiHandler handler);

    // A GET of the paths that match `pattern` (a regular expression over the whole path).
    using PageHandler = std::function<void(const Request&, httplib::Response&)>;
    void get(const std::string& pattern, PageHandler handler);

    const Options& options() const;

    // {"ret": 0, "body": body}.
    static kit::Json success(kit::Json body);

    struct Impl;
    explicit Routes(Impl& impl) : impl_(impl) {}

  private:
    Impl& impl_;
};

// One server area: a name and what adds its routes. The areas are listed in areas.cpp.
struct Area {
    const char* name;
    void (*install)(Routes&);
};
const std::vector<Area>& areas();

// A scripted failure of the next request to one path (tests).
struct Fault {
    enum class Kind {
        status,   // HTTP `status` with a JSON body {"ret": status}
        badJson,  // HTTP 200 with a body that is not JSON
        held,     // the normal answer, held back until releaseHeld() (or stop())
        overtaken,  // the normal answer, held back until a later request to the same path has
                    // been answered (or releaseHeld(), or stop())
    };
    Kind kind = Kind::status;
    int status = 500;

    static Fault httpStatus(int status) { return {Kind::status, status}; }
    static Fault badJson() { return {Kind::badJson, 200}; }
    static Fault held() { return {Kind::held, 200}; }
    static Fault overtaken() { return {Kind::overtaken, 200}; }

    // A fault as a command line names it: an HTTP status ("500"), "bad-json" or "overtaken".
    // None for anything else.
    static std::optional<Fault> named(const std::string& name);
};

class DevServer {
  public:
    explicit DevServer(Options options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Listens on 127.0.0.1 at the options' port. False when it cannot.
    bool start();
    void stop();

    int port() const;
    std::string baseUrl() const;         // "http://127.0.0.1:<port>/"
    std::string apiBaseUrl() const;      // baseUrl() + "api/"
    std::string contentBaseUrl() const;  // baseUrl() + "cms/"
    std::string siteUrl() const;         // baseUrl() + "site/"

    // Tests: the next request to `path` fails so (several queue up, in order).
    void failNext(const std::string& path, Fault fault);
    // Lets every held answer go.
    void releaseHeld();

    // Every request received, oldest first (API requests with their parameters read).
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

  private:
    std::unique_ptr<Routes::Impl> impl_;
};

}  // namespace devserver
