// multipart/form-data bodies (RFC 7578) and the MIME types of files, for any client that posts a
// form: fields and file parts between boundary lines, then the closing line.
//
//     kit::MultipartBody body("aBoundary");
//     body.addField("appid", "7");
//     body.addFile("picture", "card.png", *kit::mimeTypeOfFile(path), *kit::readFile(path));
//     request.headers["Content-Type"] = body.contentType();
//     request.body = body.finish();
//
// Names and values go out as given: the caller picks a boundary that none of them holds.
#pragma once

#include <optional>
#include <string>

namespace kit {

// The MIME type of a file name by its extension (any case); "application/octet-stream" when the
// extension is unknown or there is none.
std::string mimeTypeForFileName(const std::string& fileName);
// The MIME type of the local file at `path` by its name; none when no regular file is there.
std::optional<std::string> mimeTypeOfFile(const std::string& path);

class MultipartBody {
public:
    explicit MultipartBody(std::string boundary);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=...".
    std::string contentType() const { return contentTypeFor(boundary_); }
    static std::string contentTypeFor(const std::string& boundary);

    // One part of a plain field, and of a file, each with its boundary line before it.
    static std::string fieldPart(const std::string& boundary, const std::string& name,
                                 const std::string& value);
    static std::string filePart(const std::string& boundary, const std::string& name,
                                const std::string& fileName, const std::string& mimeType,
                                const std::string& data);

    void addField(const std::string& name, const std::string& value);
    void addFile(const std::string& name, const std::string& fileName,
                 const std::string& mimeType, const std::string& data);
    // Adds bytes made by fieldPart or filePart.
    void addPart(const std::string& part) { parts_ += part; }
    // The parts so far and the closing line.
    std::string finish() const;

private:
    std::string boundary_;
    std::string parts_;
};

}  // namespace kit
