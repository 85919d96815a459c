// Whether the internet can be reached, and through what, from the system's interfaces and routes.
//
// Status mapping: not reachable (0) when no interface that is up, running and addressed carries a
// default route; reachable via cellular (2) when the preferred such interface is a mobile-broadband
// device (sysfs DEVTYPE "wwan"); otherwise reachable via Wi-Fi (1): a wireless interface, and
// equally a wired or any other one, since a desktop's wired link plays the part that Wi-Fi plays on
// a phone (unmetered, always on).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class NetworkStatus : int {
    notReachable = 0,
    reachableViaWiFi = 1,
    reachableViaWWAN = 2,
};

class Reachability {
  public:
    // A probe of the current internet connection. Each probe reads the system afresh.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    NetworkStatus currentReachabilityStatus() const;

    // The facts the status is worked out from, for tests.
    struct Interface {
        std::string name;
        bool up = false;
        bool running = false;
        bool loopback = false;
        bool hasAddress = false;  // an IPv4 or global/unique-local IPv6 address
        bool wireless = false;    // /sys/class/net/<name>/wireless exists
        bool wwan = false;        // /sys/class/net/<name>/uevent says DEVTYPE=wwan
    };
    // ipv4Routes: the text of /proc/net/route; ipv6Routes: the text of /proc/net/ipv6_route.
    static NetworkStatus statusFrom(const std::vector<Interface>& interfaces,
                                    std::string_view ipv4Routes, std::string_view ipv6Routes);
    // The system's interfaces (getifaddrs and sysfs).
    static std::vector<Interface> systemInterfaces();
};

}  // namespace kit
