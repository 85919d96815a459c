// Facts about the device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Device {
  public:
    // A persistent identifier of this installation: made once (40 lower-case hex digits), then
    // kept in the app home's private folder.
    static std::string identifier();
    // The advertising identifier: an upper-case UUID text, made once and kept like identifier().
    static std::string advertisingIdentifier();
    // "AA:BB:CC:DD:EE:FF" (upper-case hex) of the named network interface; none when there is no
    // such interface or it has no hardware address. A failing system query also writes a console
    // line.
    static std::optional<std::string> hardwareAddress(const std::string& interfaceName);
    // The machine's hardware name (uname's machine, e.g. "x86_64").
    static std::string machineModel();
    // The system's release as dotted numbers, e.g. "6.1.0" (the kernel release's leading part).
    static std::string systemVersion();
    static std::string systemName();  // "Linux"

    // Forgets the identifiers read so far, so that the next call reads the app home's file again.
    static void resetForTesting();
};

// A fresh random UUID text, upper case ("8-4-4-4-12").
std::string makeUuid();

// Compares version texts number by number ("1.10" > "1.9", "1.0" == "1"): -1, 0 or 1.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace kit
