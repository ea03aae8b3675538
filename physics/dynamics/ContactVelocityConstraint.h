#pragma once
#include "physics/common/FixedArray.h"
#include "physics/dynamics/VelocityConstraintPoint.h"

namespace physics {

struct ContactVelocityConstraint {
    FixedArray2<VelocityConstraintPoint> Points;
    int ContactIndex = 0;
    FP Friction;
    int IndexA = 0;
    int IndexB = 0;
    FP InvIa;
    FP InvIb;
    FP InvMassA;
    FP InvMassB;
    FPMatrix2x2 K;  // written only when the block solver is used
    FPVector2 Normal;
    FPMatrix2x2 NormalMass;
    int PointCount = 0;
    // A body is heavy or large: the solver uses the constraint's
    // FineContactConstraint for its inverse masses and inertias.
    bool Fine = false;
    FP Restitution;
    FP Threshold;
    FP TangentSpeed;
};

} // namespace physics
