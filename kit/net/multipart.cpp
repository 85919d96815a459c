#include "kit/net/multipart.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace kit {

namespace {

const std::map<std::string, std::string>& mimeTypesByExtension() {
    static const std::map<std::string, std::string> types = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"xml", "application/xml"},
        {"json", "application/json"},
        {"js", "text/javascript"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"plist", "application/x-plist"},
    };
    return types;
}

}  // namespace

std::string mimeTypeForFileName(const std::string& fileName) {
    const std::string name = fileName.substr(fileName.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot + 1 < name.size()) {
        std::string ext = name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto& types = mimeTypesByExtension();
        if (auto it = types.find(ext); it != types.end()) return it->second;
    }
    return "application/octet-stream";
}

std::optional<std::string> mimeTypeOfFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return mimeTypeForFileName(path);
}

MultipartBody::MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

std::string MultipartBody::contentTypeFor(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

std::string MultipartBody::fieldPart(const std::string& boundary, const std::string& name,
                                     const std::string& value) {
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + name +
           "\"\r\n" + "\r\n" + value + "\r\n";
}

std::string MultipartBody::filePart(const std::string& boundary, const std::string& name,
                                    const std::string& fileName, const std::string& mimeType,
                                    const std::string& data) {
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + fileName + "\"\r\n" + "Content-Type: " + mimeType + "\r\n" +
           "\r\n" + data + "\r\n";
}

void MultipartBody::addField(const std::string& name, const std::string& value) {
    parts_ += fieldPart(boundary_, name, value);
}

void MultipartBody::addFile(const std::string& name, const std::string& fileName,
                            const std::string& mimeType, const std::string& data) {
    parts_ += filePart(boundary_, name, fileName, mimeType, data);
}

std::string MultipartBody::finish() const {
    return parts_ + "--" + boundary_ + "--\r\n";
}

}  // namespace kit
