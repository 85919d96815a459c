/*
 * Answers reachability questions from a single status reading per call: a test provider when one
 * is set, otherwise a fresh system probe. The provider lives in a function-local static guarded by
 * a mutex.
 */
#include "app/NetworkStatusDetector.h"

#include <mutex>

namespace {

std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}

std::function<kit::NetworkStatus()>& providerSlot() {
    static std::function<kit::NetworkStatus()> provider;
    return provider;
}

kit::NetworkStatus currentStatus() {
    // The provider is copied out under the lock and called outside it, so a provider that itself
    // calls setStatusProviderForTesting does not block on the non-recursive mutex.
    std::function<kit::NetworkStatus()> provider;
    {
        std::lock_guard lock(providerMutex());
        provider = providerSlot();
    }
    if (provider) return provider();
    auto probe = kit::Reachability::reachabilityForInternetConnection();
    // A probe that cannot be made counts as not reachable.
    return probe ? probe->currentReachabilityStatus() : kit::NetworkStatus::notReachable;
}

}  // namespace

bool NetworkStatusDetector::isReachableViaWiFi() {
    return currentStatus() == kit::NetworkStatus::reachableViaWiFi;
}

bool NetworkStatusDetector::isReachableVia3G() {
    return currentStatus() == kit::NetworkStatus::reachableViaWWAN;
}

bool NetworkStatusDetector::isReachableViaNetwork() {
    return currentStatus() != kit::NetworkStatus::notReachable;
}

void NetworkStatusDetector::setStatusProviderForTesting(
    std::function<kit::NetworkStatus()> provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}
