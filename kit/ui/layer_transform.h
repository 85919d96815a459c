// A layer's transform, kept as its parts (scale, then rotation, then translation, all about the
// layer's anchor point) rather than as a matrix, so that a transform animation turns by angle: a
// turn from 0 to 2π is a whole turn, not no movement at all.
#pragma once

#include "kit/graphics/geometry.h"

namespace kit {

struct LayerTransform {
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;  // radians; positive turns clockwise on screen
    double translationX = 0;
    double translationY = 0;

    friend constexpr bool operator==(const LayerTransform&, const LayerTransform&) = default;

    static constexpr LayerTransform identity() { return {}; }
    static constexpr LayerTransform makeRotation(double radians) { return {1, 1, radians, 0, 0}; }
    static constexpr LayerTransform makeScale(double sx, double sy) { return {sx, sy, 0, 0, 0}; }
    static constexpr LayerTransform makeTranslation(double tx, double ty) {
        return {1, 1, 0, tx, ty};
    }

    bool isIdentity() const { return *this == LayerTransform{}; }

    // The matrix: scale, then rotate, then translate.
    AffineTransform affine() const;
    // The parts of a matrix (a skew is lost; the angle comes out in (-π, π]).
    static LayerTransform fromAffine(const AffineTransform& t);

    // Both transforms at once, part by part: rotations add, scales multiply, translations add. For
    // rotations and even scales about one anchor this is the product of the two matrices; it is
    // how an additive transform animation lays its value over the layer's own.
    LayerTransform combined(const LayerTransform& other) const;

    // Part-by-part interpolation; `t` may lie outside 0...1 (a spring overshoots).
    static LayerTransform interpolate(const LayerTransform& from, const LayerTransform& to,
                                      double t);
};

}  // namespace kit
