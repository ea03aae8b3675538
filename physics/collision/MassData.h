#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct MassData {
    FP Mass;
    FPVector2 Center;    // centre of mass in shape coordinates
    FP RotationInertia;  // about the shape origin, not about Center

    friend constexpr bool operator==(const MassData& a, const MassData& b) = default;
};

} // namespace physics
