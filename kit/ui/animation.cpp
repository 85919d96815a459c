#include "kit/ui/animation.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Half a nanosecond: the virtual clock keeps whole nanoseconds, so an end time computed in
// doubles may lie a hair after the instant its timer fires.
constexpr double kTimeSlack = 5e-10;

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// The neutral value of a kind: what a missing from- or to-value of an additive animation means.
AnimValue zeroLike(const AnimValue& v) {
    return std::visit(
        [](const auto& x) -> AnimValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, LayerTransform>)
                return LayerTransform::identity();
            else if constexpr (std::is_same_v<T, Color>)
                return Color::clear();
            else
                return T{};
        },
        v);
}

}  // namespace

AnimValue interpolateValues(const AnimValue& from, const AnimValue& to, double t) {
    if (from.index() != to.index()) return to;
    return std::visit(
        [&](const auto& a) -> AnimValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>) {
                return mix(a, b, t);
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point{mix(a.x, b.x, t), mix(a.y, b.y, t)};
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size{mix(a.width, b.width, t), mix(a.height, b.height, t)};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect{mix(a.origin.x, b.origin.x, t), mix(a.origin.y, b.origin.y, t),
                            mix(a.size.width, b.size.width, t),
                            mix(a.size.height, b.size.height, t)};
            } else if constexpr (std::is_same_v<T, Color>) {
                return Color{mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t),
                             mix(a.a, b.a, t)};
            } else {
                return LayerTransform::interpolate(a, b, t);
            }
        },
        from);
}

AnimValue addValues(const AnimValue& base, const AnimValue& delta) {
    if (base.index() != delta.index()) return base;
    return std::visit(
        [&](const auto& a) -> AnimValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(delta);
            if constexpr (std::is_same_v<T, double>) {
                return a + b;
            } else if constexpr (std::is_same_v<T, Point>) {
                return a + b;
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size{a.width + b.width, a.height + b.height};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect{a.origin.x + b.origin.x, a.origin.y + b.origin.y,
                            a.size.width + b.size.width, a.size.height + b.size.height};
            } else if constexpr (std::is_same_v<T, Color>) {
                return Color{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
            } else {
                return a.combined(b);
            }
        },
        base);
}

// ---- TimingFunction ----

double TimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    if (x1_ == y1_ && x2_ == y2_) return t;  // a straight line
    // Bézier with P0 = (0, 0), P3 = (1, 1): B(s) = 3(1-s)²s·P1 + 3(1-s)s²·P2 + s³.
    auto bez = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    auto bezSlope = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    // Newton's method from s = t, then bisection if it strays.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(s, x1_, x2_) - t;
        if (std::fabs(err) < 1e-9) return bez(s, y1_, y2_);
        const double slope = bezSlope(s, x1_, x2_);
        if (std::fabs(slope) < 1e-9) break;
        s -= err / slope;
    }
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bez(s, x1_, x2_);
        if (std::fabs(x - t) < 1e-10) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bez(s, y1_, y2_);
}

// ---- Animation ----

double Animation::activeDuration() const {
    const double passes = repeatCount_ > 0 ? repeatCount_ : 1;
    if (std::isinf(passes)) return std::numeric_limits<double>::infinity();
    return simpleDuration() * (autoreverses_ ? 2 : 1) * passes;
}

std::optional<double> Animation::fractionAt(double time) const {
    const double d = simpleDuration();
    const double cycle = autoreverses_ ? 2 * d : d;
    const double active = activeDuration();
    const double local = time - start_;
    const bool fillsBackwards = fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both;
    const bool fillsForwards = fillMode_ == FillMode::Forwards || fillMode_ == FillMode::Both;

    // Where in the pass a time since the start falls (the pass ends at 1, a reversed pass at 0).
    auto inPass = [&](double t, bool atEnd) {
        double c = std::fmod(t, cycle);
        if (atEnd && c < kTimeSlack) c = cycle;  // the last pass ended exactly
        const double within = c <= d ? c : 2 * d - c;
        return std::clamp(within / d, 0.0, 1.0);
    };

    if (local < 0) {
        if (!fillsBackwards) return std::nullopt;
        return 0.0;
    }
    if (local >= active - kTimeSlack) {
        if (!fillsForwards) return std::nullopt;
        return inPass(active, true);
    }
    return inPass(local, false);
}

std::optional<AnimValue> Animation::valueAt(double time, const AnimValue& beneath) const {
    std::optional<double> fraction = fractionAt(time);
    if (!fraction) return std::nullopt;
    double f = *fraction;
    if (timingFunction_) f = timingFunction_->evaluate(f);
    std::optional<AnimValue> value = valueAtFraction(f, additive_ ? zeroLike(beneath) : beneath);
    if (!value) return std::nullopt;
    return additive_ ? addValues(beneath, *value) : *value;
}

// ---- BasicAnimation ----

std::optional<AnimValue> BasicAnimation::valueAtFraction(double fraction,
                                                         const AnimValue& beneath) const {
    const AnimValue& from = from_ ? *from_ : beneath;
    const AnimValue& to = to_ ? *to_ : beneath;
    return interpolateValues(from, to, fraction);
}

// ---- KeyframeAnimation ----

std::optional<AnimValue> KeyframeAnimation::valueAtFraction(double fraction,
                                                            const AnimValue&) const {
    const size_t n = values_.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return values_[0];
    auto keyTime = [&](size_t i) {
        return keyTimes_.size() == n ? keyTimes_[i] : double(i) / double(n - 1);
    };
    const double f = std::clamp(fraction, 0.0, 1.0);
    size_t i = 0;
    while (i + 2 < n && f >= keyTime(i + 1)) ++i;
    const double k0 = keyTime(i), k1 = keyTime(i + 1);
    double local = k1 > k0 ? std::clamp((f - k0) / (k1 - k0), 0.0, 1.0) : 1.0;
    if (timingFunctions_.size() == n - 1) local = timingFunctions_[i].evaluate(local);
    return interpolateValues(values_[i], values_[i + 1], local);
}

// ---- SpringAnimation ----

double SpringAnimation::progress(double tau) const {
    if (tau <= 0) return 0;
    if (tau >= 1) return 1;
    // A unit spring, in time measured in whole durations: the distance y from the target obeys
    // y'' + 2ζω·y' + ω²·y = 0 with y(0) = 1 and y'(0) = -v. The stiffness ω is chosen so that
    // the spring has all but settled at the end; the small rest is spread linearly over the run so
    // that the value arrives exactly at the end.
    constexpr double kSettle = 9;  // e-folds of decay by the end
    const double zeta = std::max(damping_, 0.0);
    const double v = initialVelocity_ * simpleDuration();
    auto displacement = [&](double t) {
        if (zeta < 1 - 1e-6) {
            const double omega = kSettle / std::max(zeta, 0.05);
            const double wd = omega * std::sqrt(1 - zeta * zeta);
            const double b = (zeta * omega - v) / wd;
            return std::exp(-zeta * omega * t) * (std::cos(wd * t) + b * std::sin(wd * t));
        }
        if (zeta <= 1 + 1e-6) {
            const double omega = kSettle;
            return (1 + (omega - v) * t) * std::exp(-omega * t);
        }
        const double root = std::sqrt(zeta * zeta - 1);
        const double omega = kSettle / (zeta - root);
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        const double c1 = (-v - r2) / (r1 - r2);
        return c1 * std::exp(r1 * t) + (1 - c1) * std::exp(r2 * t);
    };
    const double rest = displacement(1.0);
    return 1 - displacement(tau) + rest * tau;
}

std::optional<AnimValue> SpringAnimation::valueAtFraction(double fraction,
                                                          const AnimValue& beneath) const {
    return BasicAnimation::valueAtFraction(progress(fraction), beneath);
}

}  // namespace kit
