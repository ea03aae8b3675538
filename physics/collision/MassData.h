#pragma once
#include "physics/common/FixedPoint.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

struct MassData {
    FP Mass;
    FPVector2 Center;    // centre of mass in shape coordinates
    FP RotationInertia;  // about the shape origin, not about Center
    // The inertia about Center with 32 more fraction bits (units of 2^-48),
    // from unrounded products where the shape is small enough for them: a
    // small shape's inertia is a fraction of a raw unit, and its body takes
    // the inverse inertia from this.
    fixedpoint::detail::Int128 FineCentralInertia = 0;

    friend constexpr bool operator==(const MassData& a, const MassData& b) = default;
};

} // namespace physics
