/*
 * Places one point of a position constraint in world space using the two transforms the caller
 * passes, and measures how far the shapes are apart there. Both public entries run the same Set,
 * whose compile-time flag selects the rounding in the Mul and Dot helpers, so the choice costs no
 * run-time branch. A negative separation means overlap.
 */
#pragma once
#include "physics/common/MathUtils.h"
#include "physics/common/Transform.h"
#include "physics/dynamics/ContactPositionConstraint.h"

namespace physics {

// World normal, point and separation of one point of a position constraint.
struct PositionSolverManifold {
    FPVector2 Normal;
    FPVector2 Point;
    FP Separation;

    // Inline: the position solver runs it for every point of every iteration.
    // Each sum of products is rounded once; InitializeFine, for a constraint
    // with a heavy or large body, rounds each product.
    void Initialize(const ContactPositionConstraint& pc, const Transform& xfA, const Transform& xfB, int index) {
        Set<true>(pc, xfA, xfB, index);
    }
    void InitializeFine(const ContactPositionConstraint& pc, const Transform& xfA, const Transform& xfB, int index) {
        Set<false>(pc, xfA, xfB, index);
    }

private:
    template <bool Once>
    static FPVector2 Mul(const Rotation& q, const FPVector2& v) {
        if constexpr (Once) return MathUtils::MulOnce(q, v);
        return MathUtils::Mul(q, v);
    }
    template <bool Once>
    static FPVector2 Mul(const Transform& t, const FPVector2& v) {
        if constexpr (Once) return MathUtils::MulOnce(t, v);
        return MathUtils::Mul(t, v);
    }
    template <bool Once>
    static FP Dot(const FPVector2& a, const FPVector2& b) {
        if constexpr (Once) return MathUtils::DotOnce(a, b);
        return FPVector2::Dot(a, b);
    }

    template <bool Once>
    void Set(const ContactPositionConstraint& pc, const Transform& xfA, const Transform& xfB, int index) {
        // Circles has a single point and ignores index; the face cases read the second local point
        // for any index other than 0.
        switch (pc.Type) {
            case ManifoldType::Circles: {
                const FPVector2 pointA = Mul<Once>(xfA, pc.LocalPoint);
                const FPVector2 pointB = Mul<Once>(xfB, pc.LocalPoints.Value0);
                Normal = FPVector2::Normalize(pointB - pointA);
                Point = MathUtils::Midpoint(pointA, pointB);
                // Centres 3 apart with radii 1 and 2.5 give 3 - 1 - 2.5 = -0.5, an overlap of half
                // a unit.
                Separation = Dot<Once>(pointB - pointA, Normal) - pc.RadiusA - pc.RadiusB;
                break;
            }
            case ManifoldType::FaceA: {
                Normal = Mul<Once>(xfA.Rotation, pc.LocalNormal);
                const FPVector2 planePoint = Mul<Once>(xfA, pc.LocalPoint);
                const FPVector2& local = index == 0 ? pc.LocalPoints.Value0 : pc.LocalPoints.Value1;
                const FPVector2 clipPoint = Mul<Once>(xfB, local);
                Separation = Dot<Once>(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
                Point = clipPoint;
                break;
            }
            // The mirror of FaceA: B supplies the reference plane and A the clip point, so the
            // transforms swap roles.
            case ManifoldType::FaceB: {
                Normal = Mul<Once>(xfB.Rotation, pc.LocalNormal);
                const FPVector2 planePoint = Mul<Once>(xfB, pc.LocalPoint);
                const FPVector2& local = index == 0 ? pc.LocalPoints.Value0 : pc.LocalPoints.Value1;
                const FPVector2 clipPoint = Mul<Once>(xfA, local);
                Separation = Dot<Once>(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
                Point = clipPoint;
                // Flipped only after the separation is taken, which needs B's own face normal.
                // With that normal (-1, 0), a plane at x = 5, a clip point at x = 5.2 and zero
                // radii, the separation is -0.2; flipping earlier would make it +0.2 and hide the
                // overlap. The flipped normal (1, 0) points from A towards B, as in the other
                // cases.
                Normal = -Normal;
                break;
            }
            default:
                ThrowInvalidType(pc.Type);
        }
    }

    [[noreturn]] static void ThrowInvalidType(ManifoldType type);
};

} // namespace physics
