// Requests as the development server reads them: the multipart body taken apart strictly, the
// headers looked up and the token deciphered. The first line is the request target, the lines up
// to an empty one are headers ("name: value"), the rest is the body.
#include <string>
#include <utility>
#include <vector>

#include "devserver/wire_request.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [target, rest] = fuzz::splitLine(fuzz::text(data, size));
    std::vector<std::pair<std::string, std::string>> headers;
    while (!rest.empty()) {
        const auto [line, after] = fuzz::splitLine(rest);
        rest = after;
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        headers.emplace_back(line.substr(0, colon), value);
    }
    const std::string path(target.substr(0, target.find('?')));
    const devserver::RecordedRequest request = devserver::readRequest(
        "POST", path, std::string(target), headers, std::string(rest), {"key", ""});
    FUZZ_CHECK(request.multipartValid || !request.multipartProblem.empty());
    for (const char* name : {"token", "type", "appid", "imei", "page"}) {
        request.header(name);
        request.field(name);
        request.param(name);
    }
    return 0;
}
