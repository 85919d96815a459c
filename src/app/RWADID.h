// Device values for the install and activation reports.
#pragma once

#include <optional>
#include <string>

class RWADID {
  public:
    // The advertising identifier as an upper-case UUID text.
    static std::string idfa();
    // The hardware address of the interface "en0" as "AA:BB:CC:DD:EE:FF"; none when there is no
    // such interface (a failing system query also writes a console line).
    static std::optional<std::string> macaddress();
    // The machine model name with every "_" replaced by ",".
    static std::string deviceInfo();
};
