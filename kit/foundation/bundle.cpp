/*
 * Finds the resources folder once per Bundle instance, loads its Info.plist as a dictionary Value,
 * and answers resource paths by searching that folder breadth-first. Bundle::main hands out one
 * shared instance through SharedInstance, and resetForTesting makes the next main() look for the
 * folder again. BuildSettings goes through one process-wide state guarded by a mutex. It tries a
 * test override first, then an environment variable, then BuildSettings.plist from the main
 * bundle's folder, which is reloaded whenever that folder's path changes.
 */
#include "kit/foundation/bundle.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "kit/foundation/app_home.h"
#include "kit/foundation/shared_instance.h"

namespace kit {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Directory of the running executable, read from the /proc/self/exe link. It is empty when the
// link can't be read or has no slash. readlink adds no terminator, so the string is built from the
// returned length n.
std::string programDir() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Returns the first folder that exists, in the order the header lists. If none exists it still
// returns <program dir>/resources, or the relative "resources" when the program dir is unknown, so
// later loads just find nothing.
std::string findResourcesDir() {
    if (const char* env = std::getenv("PARTYGAME_RESOURCES"); env && *env && isDirectory(env))
        return env;
    std::string dir = programDir();
    if (!dir.empty()) {
        if (isDirectory(dir + "/resources")) return dir + "/resources";
        if (isDirectory(dir + "/../share/partygame/resources"))
            return dir + "/../share/partygame/resources";
    }
#ifdef PG_SOURCE_RESOURCES_DIR
    if (isDirectory(PG_SOURCE_RESOURCES_DIR)) return PG_SOURCE_RESOURCES_DIR;
#endif
    return dir.empty() ? std::string("resources") : dir + "/resources";
}

// A resource name is a relative path inside the bundle; ".." may not climb out of it.
bool isSafeRelativeName(const std::string& name) {
    // Splits the name at each '/' and rejects a segment that is exactly "..". So "a/../b" fails,
    // while "..x/b" and "a/./b" pass; empty segments from "a//b" or a trailing slash are allowed.
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The `<=` lets the segment after the last slash be checked too; start ends at size()+1.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

Bundle::Bundle() : resourcesDir_(findResourcesDir()) {
    auto info = loadPropertyList(resourcesDir_ + "/Info.plist");
    // A missing, unreadable or non-dictionary Info.plist leaves info_ an empty dictionary, so
    // lookups find nothing instead of failing.
    info_ = info && info->isDictionary() ? std::move(*info) : Value(Value::Dictionary{});
}

Bundle& Bundle::main() {
    // References handed out earlier stay valid after a reset.
    static constexpr SharedInstance<Bundle> shared{
        [] { return std::shared_ptr<Bundle>(new Bundle()); }, &SharedInstance<Bundle>::retire};
    return *shared.get();
}

void Bundle::resetForTesting() {
    SharedInstance<Bundle>::reset();
}

const std::string& Bundle::resourcesDir() const {
    return resourcesDir_;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    std::string file = name;
    // Adds a dot only when the type has none: ("intro", "wav") and ("intro", ".wav") both give
    // "intro.wav".
    if (!type.empty()) file += (type.front() == '.' ? "" : ".") + type;
    // The check runs on the combined name, so a ".." carried in the type is rejected as well.
    if (!isSafeRelativeName(file)) return std::nullopt;
    std::string direct = resourcesDir_ + "/" + file;
    if (isRegularFile(direct)) return direct;
    // Then the sub-folders, level by level, in name order.
    std::deque<std::string> folders{resourcesDir_};
    // Breadth first: every sub-folder of one level is tried, sorted by full path, before any
    // deeper one. The shallowest match wins and ties go to the lowest path; a folder that can't be
    // opened is skipped.
    while (!folders.empty()) {
        std::string folder = folders.front();
        folders.pop_front();
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        std::vector<std::string> subs;
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string p = folder + "/" + n;
            // stat follows symbolic links, so a linked folder is searched like a real one.
            if (isDirectory(p)) subs.push_back(p);
        }
        ::closedir(d);
        std::sort(subs.begin(), subs.end());
        for (const auto& s : subs) {
            if (isRegularFile(s + "/" + file)) return s + "/" + file;
        }
        folders.insert(folders.end(), subs.begin(), subs.end());
    }
    return std::nullopt;
}

const Value& Bundle::infoDictionary() const {
    return info_;
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    if (const Value* v = info_.find(key)) return *v;
    return std::nullopt;
}

std::string Bundle::shortVersionString() const {
    return info_["CFBundleShortVersionString"].asString();
}

std::string Bundle::identifier() const {
    return info_["CFBundleIdentifier"].asString();
}

namespace {
// Shared by every BuildSettings call. loadedFrom is the plist path that values came from.
struct SettingsState {
    std::mutex mutex;
    std::string loadedFrom;
    Value values;
    std::map<std::string, std::string> overrides;
};
SettingsState& settingsState() {
    static SettingsState s;
    return s;
}
}  // namespace

std::string BuildSettings::value(const std::string& key) {
    auto& s = settingsState();
    std::lock_guard lock(s.mutex);
    // Precedence: a test override, then PARTYGAME_SETTING_<key>, then the plist.
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
    std::string envName = "PARTYGAME_SETTING_" + key;
    if (const char* env = std::getenv(envName.c_str())) return env;
    // After Bundle::resetForTesting points at another folder, this path differs and the plist is
    // loaded again.
    std::string path = Bundle::main().resourcesDir() + "/BuildSettings.plist";
    if (s.loadedFrom != path) {
        auto loaded = loadPropertyList(path);
        // A missing or unreadable file leaves an empty Value but is still recorded as loaded, so
        // it isn't retried until the path changes.
        s.values = loaded ? std::move(*loaded) : Value();
        s.loadedFrom = path;
    }
    const Value& v = s.values[key];
    if (v.isString()) return v.asString();
    // An integer 3 gives "3" and true gives "1"; a value of any other kind, or no value, gives "".
    if (v.isInteger()) return std::to_string(v.asInteger());
    if (v.isBool()) return v.asBool() ? "1" : "0";
    return {};
}

void BuildSettings::overrideForTesting(const std::string& key, std::string value) {
    auto& s = settingsState();
    std::lock_guard lock(s.mutex);
    // A later override for the same key replaces the earlier one.
    s.overrides[key] = std::move(value);
}

void BuildSettings::clearOverridesForTesting() {
    auto& s = settingsState();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
}

}  // namespace kit
