/*
 * Computes the manifold of two polygons from their fixtures' shapes and transforms; a fixture
 * holding another shape class raises an invalid-cast error before any collision work.
 */
#include "physics/dynamics/PolygonContact.h"

#include "physics/collision/PolygonShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void PolygonContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    CollisionUtils::CollidePolygons(manifold, ShapeAs<PolygonShape>(FixtureA), xfA,
                                    ShapeAs<PolygonShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
