#pragma once
#include "physics/collision/Manifold.h"
#include "physics/common/FixedArray.h"

namespace physics {

struct ContactPositionConstraint {
    FixedArray2<FPVector2> LocalPoints;
    int IndexA = 0;
    int IndexB = 0;
    FP InvIa;
    FP InvIb;
    FP InvMassA;
    FP InvMassB;
    FPVector2 LocalCenterA;
    FPVector2 LocalCenterB;
    FPVector2 LocalNormal;
    FPVector2 LocalPoint;
    int PointCount = 0;
    // A body is heavy or large: the solver uses the constraint's
    // FineContactConstraint for its inverse masses and inertias.
    bool Fine = false;
    FP RadiusA;
    FP RadiusB;
    ManifoldType Type{};
};

} // namespace physics
