#include "kit/host/screen_preset.h"

#include <strings.h>

#include <cmath>

namespace kit {

int ScreenPreset::pixelWidth() const {
    return int(std::lround(size.width * scale));
}
int ScreenPreset::pixelHeight() const {
    return int(std::lround(size.height * scale));
}

const std::vector<ScreenPreset>& screenPresets() {
    static const std::vector<ScreenPreset> presets = {
        {"iphone4", {320, 480}, 2},     {"iphone5", {320, 568}, 2}, {"iphone6", {375, 667}, 2},
        {"iphone6plus", {414, 736}, 3}, {"ipad", {768, 1024}, 2},
    };
    return presets;
}

std::optional<ScreenPreset> screenPresetNamed(std::string_view name) {
    for (const ScreenPreset& p : screenPresets())
        if (p.name.size() == name.size() &&
            strncasecmp(p.name.data(), name.data(), name.size()) == 0)
            return p;
    return std::nullopt;
}

}  // namespace kit
