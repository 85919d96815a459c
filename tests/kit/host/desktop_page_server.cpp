// A loopback web server for the window test: serves one page on 127.0.0.1 and writes every
// request it gets, with its Cookie header, to standard output. Prints "port N" once listening.
//
// GET /page.html: a green page titled "Local Test Page" that sets the cookie "fromPage=1" in its
// reply and "fromScript=2" from a script.
#include <httplib.h>

#include <cstdio>
#include <string>

int main() {
    httplib::Server server;
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::printf("server: %s %s %d cookie: %s\n", req.method.c_str(), req.path.c_str(),
                    res.status, req.get_header_value("Cookie").c_str());
        std::fflush(stdout);
    });
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "fromPage=1; Path=/");
        res.set_content(
            "<!DOCTYPE html><html><head><title>Local Test Page</title>"
            "<meta name=\"viewport\" content=\"width=device-width\">"
            "<script>document.cookie = 'fromScript=2; path=/';</script></head>"
            "<body style=\"background:#00c000;margin:0\"><h1>Local page</h1>"
            "<a id=\"mail\" href=\"mailto:someone@example.com\">mail</a></body></html>",
            "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::printf("port %d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
