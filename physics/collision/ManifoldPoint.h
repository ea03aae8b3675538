#pragma once
#include "physics/collision/ContactId.h"
#include "physics/common/FixedPoint.h"

namespace physics {

// One contact point of a manifold. LocalPoint's frame depends on the manifold
// type: Circles and FaceA hold a point of shape B in B's frame, FaceB a point
// of shape A in A's frame. The impulses belong to the contact solver; the
// manifold generators never write them.
struct ManifoldPoint {
    FPVector2 LocalPoint;
    FP NormalImpulse;
    FP TangentImpulse;
    ContactId Id;
};

} // namespace physics
