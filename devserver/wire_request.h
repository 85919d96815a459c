// The request layer's requests as a server reads them: a POST with a multipart body under a fixed
// boundary, the device identifier in the "imei" header, and the parameters either as plain fields
// or enciphered in the one field "token". Shared by the development server and the tests' fake
// servers, which check the wire format as strictly as a real server would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devserver/token_cipher.h"

namespace devserver {

// The fixed boundary of the request layer's multipart bodies.
inline constexpr const char* kMultipartBoundary = "qytxaghiXIGixgIXUGi";
inline constexpr const char* kMultipartContentType =
    "multipart/form-data; boundary=qytxaghiXIGixgIXUGi";

struct MultipartField {
    std::string name;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;
    std::string value;
};

// Takes a multipart body with the fixed boundary apart, strictly: the first line is the boundary
// line, each part has a Content-Disposition line (and, for files, a Content-Type line), an empty
// line and the value followed by CR LF, and the closing line "--<boundary>--" CR LF ends the body.
bool parseMultipart(std::string_view body, std::vector<MultipartField>& fields,
                    std::string& problem);

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Checks on the wire format of the request layer.
    bool contentTypeIsMultipart = false;  // exactly kMultipartContentType
    bool contentLengthMatches = false;    // a Content-Length header equal to the body's length
    std::optional<std::string> imei;      // the "imei" header
    bool multipartValid = false;          // the body follows the layout exactly
    std::string multipartProblem;
    std::vector<MultipartField> fields;
    std::optional<TokenReading> token;  // when there is a "token" field

    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> field(std::string_view name) const;
    // A request parameter: from the deciphered token when there is one, else from the plain
    // fields.
    std::optional<std::string> param(std::string_view name) const;
};

// Reads a request: `target` is the path with its query; the token, when there is one, is
// deciphered with the first of `keys` that it begins with.
RecordedRequest readRequest(std::string method, std::string path, const std::string& target,
                            std::vector<std::pair<std::string, std::string>> headers,
                            std::string body, const std::vector<std::string>& keys);

// Header names compare without regard to case.
bool headerNameEquals(std::string_view a, std::string_view b);

}  // namespace devserver
