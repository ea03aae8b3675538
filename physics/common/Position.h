#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// The solver's copy of an island body's placement.
struct Position {
    FPVector2 Center;  // centre of mass in world space
    FP Angle;
};

} // namespace physics
