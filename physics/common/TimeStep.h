#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

// One step as every solver sees it.
struct TimeStep {
    FP Dt;
    FP InvDt;    // 1/Dt when Dt > 0, else 0
    FP DtRatio;  // previous InvDt times this Dt; 0 on the first step, 1 in a sub-step
    int VelocityIterations = 0;
    int PositionIterations = 0;
    bool WarmStarting = false;
};

} // namespace physics
