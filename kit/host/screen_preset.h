// The screens the program can show: a size in points and a scale (pixels per point).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/geometry.h"

namespace kit {

struct ScreenPreset {
    std::string name;
    Size size;  // points
    double scale = 2;

    Rect bounds() const { return Rect{Point{}, size}; }
    int pixelWidth() const;
    int pixelHeight() const;
};

// iphone4 320 × 480 @2, iphone5 320 × 568 @2, iphone6 375 × 667 @2, iphone6plus 414 × 736 @3,
// ipad 768 × 1024 @2.
const std::vector<ScreenPreset>& screenPresets();
// A preset by name (case-insensitive); nullopt when there is none.
std::optional<ScreenPreset> screenPresetNamed(std::string_view name);

}  // namespace kit
