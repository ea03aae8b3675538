#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// Sine and cosine of a rotation angle. A zero-initialised value is (0, 0), not
// the identity.
struct Rotation {
    FP Sin;
    FP Cos;

    constexpr Rotation() = default;
    constexpr Rotation(FP sin, FP cos) : Sin(sin), Cos(cos) {}
    explicit Rotation(FP angle) { Set(angle); }

    // From the sine and cosine table.
    void Set(FP angle) { FPMath::SinCos(angle, Sin, Cos); }
    constexpr void SetIdentity() {
        Sin = FP::Zero;
        Cos = FP::One;
    }
    FP Angle() const { return FPMath::Atan2(Sin, Cos); }
    constexpr FPVector2 GetXAxis() const { return {Cos, Sin}; }
    constexpr FPVector2 GetYAxis() const { return {-Sin, Cos}; }

    friend constexpr bool operator==(const Rotation& a, const Rotation& b) = default;
};

} // namespace physics
