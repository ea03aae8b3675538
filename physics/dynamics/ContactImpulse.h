#pragma once
#include "physics/common/FixedArray.h"
#include "physics/common/FixedPoint.h"

namespace physics {

// Solver impulses of one contact for post-solve; entries from Count on are 0.
struct ContactImpulse {
    FixedArray2<FP> NormalImpulses;
    FixedArray2<FP> TangentImpulses;
    int Count = 0;
};

} // namespace physics
