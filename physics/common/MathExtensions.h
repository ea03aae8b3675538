/*
 * Assigns fixed-point vectors in place, and turns a plane vector a quarter counter-clockwise: Skew
 * takes (1, 0) to (0, 1).
 */
#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct MathExtensions {
    static constexpr void SetZero(FPVector2& v) { v = FPVector2::Zero; }
    static constexpr void SetZero(FPVector3& v) { v = FPVector3::Zero; }
    static constexpr void Set(FPVector2& v, FP x, FP y) { v = {x, y}; }
    static constexpr void Set(FPVector3& v, FP x, FP y, FP z) { v = {x, y, z}; }
    static constexpr FPVector2 Skew(const FPVector2& v) { return {-v.Y, v.X}; }
};

} // namespace physics
