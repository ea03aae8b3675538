/*
 * Collides two circles at the given transforms, passing the contact's keep margin so that a
 * touching pair holds its point slightly past touching.
 */
#include "physics/dynamics/CircleContact.h"

#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/ShapeAs.h"

namespace physics {

void CircleContact::Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) {
    CollisionUtils::CollideCircles(manifold, ShapeAs<CircleShape>(FixtureA), xfA,
                                   ShapeAs<CircleShape>(FixtureB), xfB, KeepMargin());
}

} // namespace physics
