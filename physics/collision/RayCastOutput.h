#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct RayCastOutput {
    FPVector2 Normal;  // world surface normal at the hit, facing the ray's start
    FP Fraction;
};

} // namespace physics
