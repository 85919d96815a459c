// Pixel checks for the graphics tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "kit/graphics/color.h"
#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"

namespace pgtest {

// Each of the four channels must be within the tolerance on its own, and the bound is inclusive;
// the default of 2/255 allows two steps of an 8-bit channel.
inline bool near(const kit::Color& a, const kit::Color& b, double tolerance = 2.0 / 255) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

// Returns an AssertionResult, so that EXPECT_TRUE(colorNear(...)) prints both colours when it
// fails.
inline ::testing::AssertionResult colorNear(const kit::Color& actual, const kit::Color& expected,
                                            double tolerance = 2.0 / 255) {
    if (near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") is not near (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.a << ")";
}

// The box (in pixels) of the pixels that match; none when no pixel does.
inline std::optional<kit::Rect> pixelBox(const kit::Image& image,
                                         const std::function<bool(const kit::Color&)>& match) {
    // The minimums start past the far edge and the maximums at -1, so the first match sets all
    // four; x1 stays -1 only if nothing matched.
    int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (match(image.colorAtPixel(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    // The bounds are inclusive, so one matching pixel at (3, 5) gives Rect(3, 5, 1, 1).
    return kit::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Alpha must be strictly above one half.
inline bool opaqueEnough(const kit::Color& c) {
    return c.a > 0.5;
}

}  // namespace pgtest
