// An HTTP server on 127.0.0.1 for the request layer's wire format, shared by the development
// server and the tests' fake servers: it keeps request bodies raw (the library would otherwise
// take a multipart body apart itself and leave nothing to check), serves one request per
// connection, and runs its accept loop on a thread of its own until stop().
#pragma once

#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "devserver/wire_request.h"

namespace devserver {

class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Routes are added here before start().
    httplib::Server& http() { return server_; }

    // Listens on 127.0.0.1 at `port` (0: a free port of the system's choosing). False when it
    // cannot; true at once when already started.
    bool start(int port = 0);
    // Stops accepting and waits for the accept loop to end. Replies still being made finish on
    // the library's own threads first.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

    int port() const { return port_; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>/"

    // Reads a request of this server as the request layer's wire format.
    static RecordedRequest read(const httplib::Request& req, const std::vector<std::string>& keys);

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace devserver
