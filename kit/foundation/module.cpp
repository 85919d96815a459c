#include "kit/foundation/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace kit {

namespace {

std::mutex gModulesMutex;
std::string gModulesDirOverride;

// Handles of the modules loaded so far (never closed: their code may be running or referenced).
std::map<std::string, void*>& loadedModules() {
    static auto* modules = new std::map<std::string, void*>();
    return *modules;
}

std::string folderOfThisCode() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&folderOfThisCode), &info) == 0 || !info.dli_fname) {
        return ".";
    }
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

std::string modulesDir() {
    {
        std::lock_guard lock(gModulesMutex);
        if (!gModulesDirOverride.empty()) return gModulesDirOverride;
    }
    static const std::string dir = folderOfThisCode();
    return dir;
}

void setModulesDirForTesting(std::string dir) {
    std::lock_guard lock(gModulesMutex);
    gModulesDirOverride = std::move(dir);
}

std::string modulePath(const std::string& name) {
    const std::string file = "/libpartygame-" + name + ".so";
    const std::string path = modulesDir() + file;
    {
        std::lock_guard lock(gModulesMutex);
        if (!gModulesDirOverride.empty()) return path;
    }
    if (access(path.c_str(), F_OK) != 0 && access(PG_BUILD_MODULES_DIR, F_OK) == 0) {
        return PG_BUILD_MODULES_DIR + file;
    }
    return path;
}

void* moduleEntryFunction(const std::string& name, const std::string& entry, OptError* error) {
    const std::string path = modulePath(name);
    std::lock_guard lock(gModulesMutex);
    void*& handle = loadedModules()[path];
    // Functions are bound on their first call, as the program's own are; a missing library still
    // fails here.
    if (!handle) handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        if (error) {
            *error = Error(kModuleErrorDomain, kModuleErrorNotLoaded, nullptr,
                           "The module " + name + " could not be loaded: " +
                               (why ? why : path));
        }
        return nullptr;
    }
    dlerror();
    void* function = dlsym(handle, entry.c_str());
    if (!function) {
        if (error) {
            *error = Error(kModuleErrorDomain, kModuleErrorNoEntry, nullptr,
                           "The module " + name + " (" + path + ") has no " + entry);
        }
        return nullptr;
    }
    return function;
}

}  // namespace kit
