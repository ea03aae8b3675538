/*
 * Per-point record of the velocity solver, from which Island::Report copies both impulses.
 */
#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct VelocityConstraintPoint {
    FP NormalImpulse;
    FP NormalMass;
    FPVector2 Ra;
    FPVector2 Rb;
    FP TangentImpulse;
    FP TangentMass;
    FP VelocityBias;
};

} // namespace physics
