/*
 * Four fixed-point components compared exactly member by member, with no arithmetic, and stored as
 * given without being normalized.
 */
#pragma once
#include "platform/fixedpoint/FP.h"

namespace fixedpoint {

struct FPQuaternion {
    FP X;
    FP Y;
    FP Z;
    FP W;

    constexpr FPQuaternion() = default;
    constexpr FPQuaternion(FP x, FP y, FP z, FP w) : X(x), Y(y), Z(z), W(w) {}
    friend constexpr bool operator==(const FPQuaternion& a, const FPQuaternion& b) = default;
};

} // namespace fixedpoint
