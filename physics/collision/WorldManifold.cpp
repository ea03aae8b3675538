/*
 * Turns a contact manifold, whose points and normal are stored in the shapes' local spaces, into a
 * world-space normal, contact points and separations. One shape fixes a reference normal, each
 * point is pushed along it onto both rounded surfaces, and the midpoint and signed gap of that
 * pair are stored. Slots past the manifold's points are not written and keep their earlier values.
 */
#include "physics/collision/WorldManifold.h"

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"

namespace physics {

void WorldManifold::Initialize(const Manifold& manifold, const Transform& xfA, FP radiusA, const Transform& xfB,
                               FP radiusB) {
    if (manifold.PointCount == 0) return;

    switch (manifold.Type) {
        case ManifoldType::Circles: {
            // Coincident centres have no direction to normalise, so this unit X axis stays and the
            // separation is -(radiusA + radiusB).
            Normal = FPVector2(FP::One, FP::Zero);
            const FPVector2 pointA = MathUtils::Mul(xfA, manifold.LocalPoint);
            const FPVector2 pointB = MathUtils::Mul(xfB, manifold.Points[0].LocalPoint);
            // Epsilon² rounds to 0: any distinct centres get a real normal.
            if (FPVector2::DistanceSquared(pointA, pointB) > Settings::Epsilon * Settings::Epsilon) {
                Normal = FPVector2::Normalize(pointB - pointA);
            }
            const FPVector2 cA(pointA.X + radiusA * Normal.X, pointA.Y + radiusA * Normal.Y);
            const FPVector2 cB(pointB.X - radiusB * Normal.X, pointB.Y - radiusB * Normal.Y);
            Points[0] = MathUtils::Midpoint(cA, cB);
            Separations[0] = FPVector2::Dot(cB - cA, Normal);
            break;
        }
        case ManifoldType::FaceA: {
            Normal = MathUtils::Mul(xfA.Rotation, manifold.LocalNormal);
            const FPVector2 planePoint = MathUtils::Mul(xfA, manifold.LocalPoint);
            for (int i = 0; i < manifold.PointCount; ++i) {
                const FPVector2 clipPoint = MathUtils::Mul(xfB, manifold.Points[i].LocalPoint);
                const FP d = FPVector2::Dot(clipPoint - planePoint, Normal);
                // Removing d drops the point onto A's plane and radiusA lifts it to A's rounded
                // surface, so the separation works out as d - radiusA - radiusB, for example 3 - 1
                // - 1 = 1.
                const FPVector2 cA = clipPoint + (radiusA - d) * Normal;
                const FPVector2 cB = clipPoint - radiusB * Normal;
                Points[i] = MathUtils::Midpoint(cA, cB);
                Separations[i] = FPVector2::Dot(cB - cA, Normal);
            }
            break;
        }
        case ManifoldType::FaceB: {
            // During the loop the normal points out of B; flipping it any earlier would reverse d
            // and spoil the separations.
            Normal = MathUtils::Mul(xfB.Rotation, manifold.LocalNormal);
            const FPVector2 planePoint = MathUtils::Mul(xfB, manifold.LocalPoint);
            for (int i = 0; i < manifold.PointCount; ++i) {
                const FPVector2 clipPoint = MathUtils::Mul(xfA, manifold.Points[i].LocalPoint);
                const FP d = FPVector2::Dot(clipPoint - planePoint, Normal);
                const FPVector2 cB = clipPoint + (radiusB - d) * Normal;
                const FPVector2 cA = clipPoint - radiusA * Normal;
                Points[i] = MathUtils::Midpoint(cA, cB);
                Separations[i] = FPVector2::Dot(cA - cB, Normal);
            }
            // Make the normal point from A to B.
            Normal = -Normal;
            break;
        }
        default:
            break;
    }
}

} // namespace physics
