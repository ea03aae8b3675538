#include "physics/dynamics/ChainAndCircleContact.h"

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void ChainAndCircleContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    // The chain child as a one-sided edge with its neighbours as ghosts.
    EdgeShape edge;
    ShapeAs<ChainShape>(FixtureA).GetChildEdge(edge, ChildIndexA);
    CollisionUtils::CollideEdgeAndCircle(manifold, edge, xfA, ShapeAs<CircleShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
