#include "physics/dynamics/ChainAndPolygonContact.h"

#include "physics/collision/ChainShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void ChainAndPolygonContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    // The chain child as a one-sided edge with its neighbours as ghosts.
    EdgeShape edge;
    ShapeAs<ChainShape>(FixtureA).GetChildEdge(edge, ChildIndexA);
    CollisionUtils::CollideEdgeAndPolygon(manifold, edge, xfA, ShapeAs<PolygonShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
