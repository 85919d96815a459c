#include "kit/foundation/file_saver.h"

#include <algorithm>

#include "kit/foundation/app_home.h"
#include "kit/foundation/log.h"

namespace kit {

FileSaver::~FileSaver() {
    std::lock_guard lock(mutex_);
    retryKept();
}

bool FileSaver::save(const std::string& path, std::string_view bytes, mode_t mode) {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const Kept& k) { return k.path == path; });
    retryKept();
    if (OptError error = saveFile(path, bytes, mode)) {
        logLine("Could not save " + error->description + "; it is tried again at the next change");
        kept_.push_back({path, std::string(bytes), mode});
        return false;
    }
    return true;
}

std::optional<std::string> FileSaver::unsaved(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.path == path; });
    if (it == kept_.end()) return std::nullopt;
    return it->bytes;
}

void FileSaver::retryKept() {
    std::erase_if(kept_, [](const Kept& k) {
        if (saveFile(k.path, k.bytes, k.mode)) return false;
        logLine("Saved " + k.path + " after all");
        return true;
    });
}

}  // namespace kit
