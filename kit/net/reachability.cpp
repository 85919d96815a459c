#include "kit/net/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kit {
namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

std::string readText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        out.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

// Default routes by interface, with the lowest metric seen for each.
void addDefaultRoutes(std::string_view ipv4, std::string_view ipv6,
                      std::map<std::string, long>& routes) {
    auto note = [&](const std::string& name, long metric) {
        auto it = routes.find(name);
        if (it == routes.end() || metric < it->second) routes[name] = metric;
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hexadecimal fields)
    bool header = true;
    for (auto line : lines(ipv4)) {
        if (header) {
            header = false;
            continue;
        }
        auto f = fields(line);
        if (f.size() < 8) continue;
        unsigned long flags = std::strtoul(f[3].c_str(), nullptr, 16);
        if (f[1] != "00000000" || f[7] != "00000000") continue;
        if (!(flags & kRouteUp) || (flags & kRouteReject)) continue;
        note(f[0], std::strtol(f[6].c_str(), nullptr, 10));
    }
    // dest destlen src srclen nexthop metric refcnt use flags iface
    for (auto line : lines(ipv6)) {
        auto f = fields(line);
        if (f.size() < 10) continue;
        if (f[0] != std::string(32, '0') || f[1] != "00") continue;
        unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
        if (!(flags & kRouteUp) || (flags & kRouteReject)) continue;
        note(f[9], static_cast<long>(std::strtoul(f[5].c_str(), nullptr, 16) & LONG_MAX));
    }
}

bool isUsableIpv6(const in6_addr& a) {
    if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a))
        return false;
    return true;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::make_shared<Reachability>();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    return statusFrom(systemInterfaces(), readText("/proc/net/route"),
                      readText("/proc/net/ipv6_route"));
}

NetworkStatus Reachability::statusFrom(const std::vector<Interface>& interfaces,
                                       std::string_view ipv4Routes, std::string_view ipv6Routes) {
    std::map<std::string, long> routes;
    addDefaultRoutes(ipv4Routes, ipv6Routes, routes);
    const Interface* best = nullptr;
    long bestMetric = LONG_MAX;
    for (const auto& itf : interfaces) {
        if (!itf.up || !itf.running || itf.loopback || !itf.hasAddress) continue;
        auto it = routes.find(itf.name);
        if (it == routes.end()) continue;
        if (!best || it->second < bestMetric) {
            best = &itf;
            bestMetric = it->second;
        }
    }
    if (!best) return NetworkStatus::notReachable;
    if (best->wwan && !best->wireless) return NetworkStatus::reachableViaWWAN;
    return NetworkStatus::reachableViaWiFi;
}

std::vector<Reachability::Interface> Reachability::systemInterfaces() {
    std::map<std::string, Interface> byName;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        Interface& itf = byName[a->ifa_name];
        itf.name = a->ifa_name;
        itf.up = itf.up || (a->ifa_flags & IFF_UP);
        itf.running = itf.running || (a->ifa_flags & IFF_RUNNING);
        itf.loopback = itf.loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            itf.hasAddress = true;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (isUsableIpv6(sin6->sin6_addr)) itf.hasAddress = true;
        }
    }
    freeifaddrs(list);
    std::vector<Interface> out;
    for (auto& [name, itf] : byName) {
        std::string dir = "/sys/class/net/" + name;
        struct stat st {};
        itf.wireless = stat((dir + "/wireless").c_str(), &st) == 0 ||
                       stat((dir + "/phy80211").c_str(), &st) == 0;
        itf.wwan = readText(dir + "/uevent").find("DEVTYPE=wwan") != std::string::npos;
        out.push_back(itf);
    }
    return out;
}

}  // namespace kit
