// Circle against circle.
#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/common/MathUtils.h"

namespace physics {

// Compares the squared distance of the two world-space centres with the squared reach, so no root
// is needed, and makes at most one contact. What it stores stays in each circle's own frame.
void CollisionUtils::CollideCircles(Manifold& manifold, const CircleShape& circleA, const Transform& xfA,
                                    const CircleShape& circleB, const Transform& xfB, FP margin) {
    manifold.PointCount = 0;

    const FPVector2 pA = MathUtils::Mul(xfA, circleA.Position);
    const FPVector2 pB = MathUtils::Mul(xfB, circleB.Position);
    const FPVector2 d = pB - pA;
    const FP distSqr = FPVector2::Dot(d, d);
    const FP reach = circleA.Radius + circleB.Radius + margin;
    // Touching at exactly the sum of the radii is a contact.
    if (distSqr > reach * reach) return;

    manifold.Type = ManifoldType::Circles;
    manifold.LocalPoint = circleA.Position;
    // Two centres have no face to take a normal from, so none is given.
    manifold.LocalNormal = FPVector2::Zero;
    manifold.PointCount = 1;
    manifold.Points[0].LocalPoint = circleB.Position;
    // One pair can give only one point, so a constant key matches it from step to step.
    manifold.Points[0].Id.SetKey(0);
}

} // namespace physics
