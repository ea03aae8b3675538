/*
 * Fills the manifold for an edge against a circle by passing both shapes, each with its own
 * transform, and the result of KeepMargin to CollisionUtils.
 */
#include "physics/dynamics/EdgeAndCircleContact.h"

#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void EdgeAndCircleContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    CollisionUtils::CollideEdgeAndCircle(manifold, ShapeAs<EdgeShape>(FixtureA), xfA,
                                         ShapeAs<CircleShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
