/*
 * Converts a layer transform between its separate parts and a 2×3 affine matrix, and combines or
 * interpolates two transforms part by part. fromAffine undoes affine for any transform without
 * skew.
 */
#include "kit/ui/layer_transform.h"

#include <cmath>

namespace kit {

// The matrix columns are (a, b) = rotated x axis × scaleX and (c, d) = rotated y axis × scaleY,
// with translation added last.
AffineTransform LayerTransform::affine() const {
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    // translate · rotate · scale, applied to a column vector.
    return AffineTransform{c * scaleX, s * scaleX,   -s * scaleY,
                           c * scaleY, translationX, translationY};
}

LayerTransform LayerTransform::fromAffine(const AffineTransform& t) {
    LayerTransform r;
    r.translationX = t.tx;
    r.translationY = t.ty;
    // hypot never gives a negative scaleX, so a flip comes out another way. Example: scaleX −1
    // gives a=−1, b=0, c=0, d=1, which yields rotation atan2(0, −1) = π and scaleY = det/1 = −1.
    r.scaleX = std::hypot(t.a, t.b);
    // When the x axis collapses to zero length its angle is undefined, so the angle is read from
    // the y axis instead.
    r.rotation = r.scaleX != 0 ? std::atan2(t.b, t.a) : std::atan2(-t.c, t.d);
    const double det = t.a * t.d - t.b * t.c;
    // Dividing the determinant by scaleX keeps a reflection's sign in scaleY. Example: a=0, b=2,
    // c=−3, d=0 gives scaleX 2, rotation π/2, det 6, scaleY 3.
    r.scaleY = r.scaleX != 0 ? det / r.scaleX : std::hypot(t.c, t.d);
    return r;
}

LayerTransform LayerTransform::combined(const LayerTransform& o) const {
    return LayerTransform{scaleX * o.scaleX, scaleY * o.scaleY, rotation + o.rotation,
                          translationX + o.translationX, translationY + o.translationY};
}

LayerTransform LayerTransform::interpolate(const LayerTransform& a, const LayerTransform& b,
                                           double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return LayerTransform{mix(a.scaleX, b.scaleX), mix(a.scaleY, b.scaleY),
                          mix(a.rotation, b.rotation), mix(a.translationX, b.translationX),
                          mix(a.translationY, b.translationY)};
}

}  // namespace kit
