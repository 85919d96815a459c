#include "devserver/wire_request.h"

#include <algorithm>
#include <cctype>

namespace devserver {
namespace {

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

bool headerNameEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (headerNameEquals(n, name)) return v;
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

RecordedRequest readRequest(std::string method, std::string path, const std::string& target,
                            std::vector<std::pair<std::string, std::string>> headers,
                            std::string body, const std::vector<std::string>& keys) {
    RecordedRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    if (auto q = target.find('?'); q != std::string::npos) r.query = target.substr(q + 1);
    r.headers = std::move(headers);
    r.body = std::move(body);
    r.contentTypeIsMultipart = r.header("Content-Type") == std::string(kMultipartContentType);
    if (auto length = r.header("Content-Length"))
        r.contentLengthMatches = *length == std::to_string(r.body.size());
    r.imei = r.header("imei");
    r.multipartValid = parseMultipart(r.body, r.fields, r.multipartProblem);
    if (auto token = r.field("token")) r.token = decipherToken(*token, keys);
    return r;
}

}  // namespace devserver
