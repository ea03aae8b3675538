#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// The solver's copy of an island body's motion.
struct Velocity {
    FPVector2 V;
    FP W;
};

} // namespace physics
