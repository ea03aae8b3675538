#pragma once
#include "physics/common/FixedPoint.h"

namespace joints {

using physics::FP;

// Bending constraint over three consecutive particles.
struct RopeBend {
    int i1 = 0;
    int i2 = 0;
    int i3 = 0;
    FP invMass1;
    FP invMass2;
    FP invMass3;
    FP invEffectiveMass;
    FP lambda;
    FP L1;  // rest length from i1 to i2
    FP L2;  // rest length from i2 to i3
    FP alpha1;  // rest barycentric weights of i1 and i3, for the height model
    FP alpha2;
    FP spring;
    FP damper;
};

} // namespace joints
