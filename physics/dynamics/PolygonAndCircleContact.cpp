/*
 * Fills the manifold of a polygon and circle pair by delegating to the collision routine; fixture
 * A must hold the polygon, as swapped fixtures raise ShapeAs's invalid-cast error.
 */
#include "physics/dynamics/PolygonAndCircleContact.h"

#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void PolygonAndCircleContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    CollisionUtils::CollidePolygonAndCircle(manifold, ShapeAs<PolygonShape>(FixtureA), xfA,
                                            ShapeAs<CircleShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
