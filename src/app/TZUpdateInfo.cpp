/*
 * Turns a server JSON object into an update description: numeric fields go through intData, text
 * fields through a local helper that gives none for absent or non-text values.
 */
#include "app/TZUpdateInfo.h"

#include "ui/DataConverting.h"

namespace {

std::optional<std::string> text(const kit::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::shared_ptr<TZUpdateInfo> TZUpdateInfo::itemFromDictionary(const kit::Json& value) {
    // Any non-object, such as null or an array, gives nullptr rather than an empty description.
    if (!value.is_object()) return nullptr;
    auto info = std::make_shared<TZUpdateInfo>();
    info->setVersionCode(intData(value, "version_code"));
    info->setVersionName(text(value, "version_name"));
    info->setStatus(intData(value, "status"));
    info->setAppSize(intData(value, "apk_size"));
    info->setAppUrl(text(value, "apk_url"));
    info->setContent(text(value, "content"));
    return info;
}
