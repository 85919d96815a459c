// Whether the internet can be reached, and how. Each call makes its own reachability probe and
// reads its current status once.
#pragma once

#include <functional>

#include "kit/net/reachability.h"

class NetworkStatusDetector {
  public:
    static bool isReachableViaWiFi();     // status 1
    static bool isReachableVia3G();       // status 2
    static bool isReachableViaNetwork();  // any status but 0

    // Replaces the probe's reading (nullptr = the system's probe again).
    static void setStatusProviderForTesting(std::function<kit::NetworkStatus()> provider);
};
