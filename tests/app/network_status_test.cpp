/*
 * Checks that NetworkStatusDetector's three reachability answers follow the status reading it is
 * given, first from a test provider and then from the system probe. TearDown clears the provider,
 * so later tests fall back to the system probe.
 */
#include <gtest/gtest.h>

#include "app/NetworkStatusDetector.h"

namespace {

class NetworkStatusDetectorTest : public ::testing::Test {
  protected:
    void TearDown() override { NetworkStatusDetector::setStatusProviderForTesting(nullptr); }
};

TEST_F(NetworkStatusDetectorTest, MapsTheProbeStatus) {
    struct Case {
        kit::NetworkStatus status;
        bool wifi, cellular, any;
    };
    const Case cases[] = {
        {kit::NetworkStatus::notReachable, false, false, false},
        {kit::NetworkStatus::reachableViaWiFi, true, false, true},
        {kit::NetworkStatus::reachableViaWWAN, false, true, true},
    };
    for (const auto& c : cases) {
        // The provider is replaced for each case, so the count restarts at zero each time.
        int probes = 0;
        NetworkStatusDetector::setStatusProviderForTesting([&] {
            ++probes;
            // Wifi and cellular are each true for only their own status; the any-network answer is
            // true for both.
            return c.status;
        });
        EXPECT_EQ(NetworkStatusDetector::isReachableViaWiFi(), c.wifi);
        EXPECT_EQ(NetworkStatusDetector::isReachableVia3G(), c.cellular);
        EXPECT_EQ(NetworkStatusDetector::isReachableViaNetwork(), c.any);
        EXPECT_EQ(probes, 3);  // a fresh reading per call
    }
}

// Without a test reading the answers follow the system's probe.
TEST_F(NetworkStatusDetectorTest, SystemProbeAgrees) {
    const auto status =
        kit::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
    // Only the any-network answer is compared, since it depends on nothing but whether the status
    // is notReachable.
    EXPECT_EQ(NetworkStatusDetector::isReachableViaNetwork(),
              status != kit::NetworkStatus::notReachable);
}

}  // namespace
