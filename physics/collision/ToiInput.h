#pragma once
#include "physics/collision/DistanceProxy.h"
#include "physics/common/Sweep.h"

namespace physics {

struct ToiInput {
    DistanceProxy ProxyA;
    DistanceProxy ProxyB;
    Sweep SweepA;
    Sweep SweepB;
    FP Tmax;  // fraction of the step at which the search ends
};

} // namespace physics
