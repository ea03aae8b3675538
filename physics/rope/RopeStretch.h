#pragma once
#include "physics/common/FixedPoint.h"

namespace joints {

using physics::FP;

// Distance constraint between two consecutive particles.
struct RopeStretch {
    int I1 = 0;
    int I2 = 0;
    FP InvMass1;
    FP InvMass2;
    FP L;       // rest length
    FP Lambda;  // accumulated multiplier of the XPBD solver
    FP Spring;
    FP Damper;
};

} // namespace joints
