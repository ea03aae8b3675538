#pragma once
#include "physics/common/Transform.h"
#include "physics/dynamics/ContactPositionConstraint.h"

namespace physics {

// World normal, point and separation of one point of a position constraint.
struct PositionSolverManifold {
    FPVector2 Normal;
    FPVector2 Point;
    FP Separation;

    void Initialize(const ContactPositionConstraint& pc, const Transform& xfA, const Transform& xfB, int index);
};

} // namespace physics
