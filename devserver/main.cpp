// partygame-devserver: the local development server (see dev_server.h) as a program.
//
//   partygame-devserver [--port N] [--articles N] [--ad-delay SECONDS] [--ad-seconds N]
//                       [--fail-next PATH=FAULT]... [--quiet]
//
// Prints "port N" once it listens (N is the port, a free one with --port 0, the default), then one
// line per request unless --quiet; stops on SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_server.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: partygame-devserver [--port N] [--articles N] [--ad-delay SECONDS]\n"
                 "                           [--ad-seconds N] [--fail-next PATH=FAULT]... [--quiet]\n"
                 "  --port N      listen on 127.0.0.1:N (0, the default: a free port)\n"
                 "  --articles N  sample articles in the feed (default 16)\n"
                 "  --ad-delay S  answer the start-up ad list only after S seconds (default 0)\n"
                 "  --ad-seconds N\n"
                 "                every start-up ad is shown N seconds (default: 3 and 5)\n"
                 "  --fail-next PATH=FAULT\n"
                 "                the next request to PATH (/cms/v1/content/list) fails so; given\n"
                 "                again, the one after it. FAULT: an HTTP status (500), bad-json\n"
                 "                (a reply that is not JSON), or overtaken (the normal answer, held\n"
                 "                back until a later request to PATH has been answered)\n"
                 "  --quiet       no line per request\n"
                 "Prints \"port N\" once it listens. The app's build settings point at it on\n"
                 "port 8080; on another port, with\n"
                 "  PARTYGAME_SETTING_kDefaultApiBaseUrl=http://127.0.0.1:N/api/\n"
                 "  PARTYGAME_SETTING_kContentApiBaseUrl=http://localhost:N/cms/\n");
}

bool number(const char* text, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535) return false;
    out = static_cast<int>(value);
    return true;
}

// "PATH=FAULT" of --fail-next.
bool pathFault(const char* text, std::string& path, devserver::Fault& fault) {
    const std::string arg = text;
    const size_t equals = arg.rfind('=');
    if (equals == std::string::npos || equals == 0 || arg[0] != '/') return false;
    std::optional<devserver::Fault> named = devserver::Fault::named(arg.substr(equals + 1));
    if (!named) return false;
    path = arg.substr(0, equals);
    fault = *named;
    return true;
}

bool seconds(const char* text, double& out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (!*text || *end || !(value >= 0) || value > 3600) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    options.logRequests = true;
    std::vector<std::pair<std::string, devserver::Fault>> faults;
    int adSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--quiet") {
            options.logRequests = false;
        } else if (arg == "--port" && i + 1 < argc && number(argv[i + 1], options.port)) {
            ++i;
        } else if (arg == "--articles" && i + 1 < argc &&
                   number(argv[i + 1], options.articleCount)) {
            ++i;
        } else if (arg == "--ad-delay" && i + 1 < argc &&
                   seconds(argv[i + 1], options.adListDelay)) {
            ++i;
        } else if (arg == "--fail-next" && i + 1 < argc) {
            std::string path;
            devserver::Fault fault;
            if (!pathFault(argv[++i], path, fault)) {
                std::fprintf(stderr, "partygame-devserver: bad fault %s\n", argv[i]);
                usage(stderr);
                return 2;
            }
            faults.emplace_back(path, fault);
        } else if (arg == "--ad-seconds" && i + 1 < argc && number(argv[i + 1], adSeconds)) {
            options.adSeconds = adSeconds;
            ++i;
        } else {
            std::fprintf(stderr, "partygame-devserver: bad option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    // The signals are taken by sigwait below, never by a handler on a server thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devserver::DevServer server(options);
    for (const auto& [path, fault] : faults) server.failNext(path, fault);
    if (!server.start()) {
        std::fprintf(stderr, "partygame-devserver: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("port %d\n", server.port());
    std::printf("devserver: app server %s, content server %s, content site %s\n",
                server.apiBaseUrl().c_str(), server.contentBaseUrl().c_str(),
                server.siteUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
