/*
 * Turns the local geometry of a contact into a world normal, point and separation under the given
 * transforms. The manifold type selects the formula, and the result holds only for those
 * transforms, so Initialize must run again once the bodies have moved.
 */
#pragma once
#include "physics/common/MathUtils.h"
#include "physics/common/Transform.h"
#include "physics/dynamics/ContactPositionConstraint.h"

namespace physics {

// World normal, point and separation of one point of a position constraint.
struct PositionSolverManifold {
    // Points from A towards B for each manifold type.
    FPVector2 Normal;
    FPVector2 Point;
    FP Separation;

    // Inline: the position solver runs it for every point of every iteration.
    void Initialize(const ContactPositionConstraint& pc, const Transform& xfA, const Transform& xfB, int index) {
        switch (pc.Type) {
            case ManifoldType::Circles: {
                const FPVector2 pointA = MathUtils::Mul(xfA, pc.LocalPoint);
                // Circles have a single point, so index is not used.
                const FPVector2 pointB = MathUtils::Mul(xfB, pc.LocalPoints.Value0);
                Normal = FPVector2::Normalize(pointB - pointA);
                Point = MathUtils::Midpoint(pointA, pointB);
                // Negative means overlap: centres 1.5 apart with radii of 1 each give −0.5.
                Separation = FPVector2::Dot(pointB - pointA, Normal) - pc.RadiusA - pc.RadiusB;
                break;
            }
            case ManifoldType::FaceA: {
                Normal = MathUtils::Mul(xfA.Rotation, pc.LocalNormal);
                const FPVector2 planePoint = MathUtils::Mul(xfA, pc.LocalPoint);
                const FPVector2& local = index == 0 ? pc.LocalPoints.Value0 : pc.LocalPoints.Value1;
                const FPVector2 clipPoint = MathUtils::Mul(xfB, local);
                // Depth is measured along the face normal only, so sliding along the face does not
                // change it.
                Separation = FPVector2::Dot(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
                Point = clipPoint;
                break;
            }
            case ManifoldType::FaceB: {
                Normal = MathUtils::Mul(xfB.Rotation, pc.LocalNormal);
                const FPVector2 planePoint = MathUtils::Mul(xfB, pc.LocalPoint);
                const FPVector2& local = index == 0 ? pc.LocalPoints.Value0 : pc.LocalPoints.Value1;
                const FPVector2 clipPoint = MathUtils::Mul(xfA, local);
                Separation = FPVector2::Dot(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
                Point = clipPoint;
                // Flipped last, because the separation above needs the normal pointing out of B's
                // face.
                Normal = -Normal;
                break;
            }
            default:
                ThrowInvalidType(pc.Type);
        }
    }

private:
    [[noreturn]] static void ThrowInvalidType(ManifoldType type);
};

} // namespace physics
