// runDesktopHost and desktopDisplayAvailable hand over to the desktop module.
#include <cstdio>

#include "kit/foundation/module.h"
#include "kit/host/desktop_module.h"

namespace kit {

namespace {

// Looks up the desktop module's entry as a DesktopHostModule. The result is null when the module
// can't be had, and then the reason is in `error` when one is passed.
const DesktopHostModule* desktopModule(OptError* error) {
    return moduleEntryAs<const DesktopHostModule>(kDesktopModule, kDesktopModuleEntry, error);
}

}  // namespace

// The reason for a failed load is dropped (null error), so this answers false quietly, without
// asking GTK.
bool desktopDisplayAvailable() {
    const DesktopHostModule* module = desktopModule(nullptr);
    return module && module->displayAvailable();
}

int runDesktopHost(const DesktopHostOptions& options,
                   const ApplicationDelegateFactory& makeDelegate) {
    OptError error;
    const DesktopHostModule* module = desktopModule(&error);
    // Without the module no window can open, so the reason goes to standard error and the exit
    // status is 1.
    if (!module) {
        std::fprintf(stderr, "%s\n", error->description.c_str());
        return 1;
    }
    return module->run(options, makeDelegate);
}

}  // namespace kit
