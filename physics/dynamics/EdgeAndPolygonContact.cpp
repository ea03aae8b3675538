/*
 * Hands the edge of fixture A and the polygon of fixture B, each paired with its own transform, to
 * CollisionUtils, which receives the manifold to fill.
 */
#include "physics/dynamics/EdgeAndPolygonContact.h"

#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void EdgeAndPolygonContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    CollisionUtils::CollideEdgeAndPolygon(manifold, ShapeAs<EdgeShape>(FixtureA), xfA,
                                          ShapeAs<PolygonShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
