#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct DistanceOutput {
    FPVector2 PointA;  // closest point on A
    FPVector2 PointB;  // closest point on B
    FP Distance;
    int Iterations = 0;  // GJK iterations used
};

} // namespace physics
