#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// The ray covers P1 + t·(P2 − P1) for 0 ≤ t ≤ MaxFraction.
struct RayCastInput {
    FPVector2 P1;
    FPVector2 P2;
    FP MaxFraction;
};

} // namespace physics
