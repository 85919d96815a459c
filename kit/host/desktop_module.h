// Between kit/host's runDesktopHost and the desktop module ("desktop", kit/foundation/module.h)
// that holds the GTK window: the window toolkit is loaded only when a window is opened.
#pragma once

#include "kit/host/desktop_host.h"

namespace kit {

// What the desktop module's entry kDesktopModuleEntry returns a pointer to.
struct DesktopHostModule {
    bool (*displayAvailable)();
    int (*run)(const DesktopHostOptions& options, const ApplicationDelegateFactory& makeDelegate);
};
inline constexpr const char* kDesktopModule = "desktop";
inline constexpr const char* kDesktopModuleEntry = "partygame_desktop_host";

}  // namespace kit
