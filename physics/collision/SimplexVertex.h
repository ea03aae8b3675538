#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// One vertex of the Minkowski difference B - A.
struct SimplexVertex {
    FPVector2 Wa;  // support point on proxy A, world frame
    FPVector2 Wb;  // support point on proxy B, world frame
    FPVector2 W;   // Wb - Wa
    FP A;          // barycentric weight for the closest point
    int IndexA = 0;
    int IndexB = 0;
};

} // namespace physics
