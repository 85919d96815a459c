/*
 * Thin wrappers over the device queries; only deviceInfo reshapes its result, e.g. "Model7_2"
 * becomes "Model7,2".
 */
#include "app/RWADID.h"

#include <algorithm>

#include "kit/foundation/device.h"

std::string RWADID::idfa() {
    return kit::Device::advertisingIdentifier();
}

std::optional<std::string> RWADID::macaddress() {
    return kit::Device::hardwareAddress("en0");
}

std::string RWADID::deviceInfo() {
    std::string model = kit::Device::machineModel();
    std::replace(model.begin(), model.end(), '_', ',');
    return model;
}
