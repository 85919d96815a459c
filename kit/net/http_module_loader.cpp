#include "kit/net/http_module_loader.h"

#include <atomic>

#include "kit/foundation/log.h"
#include "kit/foundation/module.h"
#include "kit/foundation/runloop.h"
#include "kit/net/http_module.h"

namespace kit {

namespace {

struct Loaded {
    const HttpModule* module = nullptr;
    Error error;  // when the module is null
};

const Loaded& loaded() {
    static const Loaded result = [] {
        Loaded l;
        OptError error;
        l.module = moduleEntryAs<const HttpModule>(kHttpModule, kHttpModuleEntry, &error);
        if (!l.module) {
            l.error =
                error
                    ? *error
                    : Error(kModuleErrorDomain, kModuleErrorNotLoaded, nullptr,
                            "The module " + std::string(kHttpModule) + " could not set libcurl up");
            logLine("the network can't be reached: " + l.error.description);
        }
        return l;
    }();
    return result;
}

}  // namespace

void loadHttpModuleInBackground() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    dispatch::global().async([] { loaded(); });
}

namespace net_detail {

const HttpModule* httpModule() {
    return loaded().module;
}

const Error& httpModuleError() {
    return loaded().error;
}

}  // namespace net_detail

}  // namespace kit
