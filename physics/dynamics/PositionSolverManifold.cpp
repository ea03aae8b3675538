#include "physics/dynamics/PositionSolverManifold.h"

#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

void PositionSolverManifold::Initialize(const ContactPositionConstraint& pc, const Transform& xfA,
                                        const Transform& xfB, int index) {
    switch (pc.Type) {
        case ManifoldType::Circles: {
            const FPVector2 pointA = MathUtils::Mul(xfA, pc.LocalPoint);
            const FPVector2 pointB = MathUtils::Mul(xfB, pc.LocalPoints[0]);
            Normal = FPVector2::Normalize(pointB - pointA);
            Point = FPVector2(FP::Half * (pointA.X + pointB.X), FP::Half * (pointA.Y + pointB.Y));
            Separation = FPVector2::Dot(pointB - pointA, Normal) - pc.RadiusA - pc.RadiusB;
            break;
        }
        case ManifoldType::FaceA: {
            Normal = MathUtils::Mul(xfA.Rotation, pc.LocalNormal);
            const FPVector2 planePoint = MathUtils::Mul(xfA, pc.LocalPoint);
            const FPVector2 clipPoint = MathUtils::Mul(xfB, pc.LocalPoints[index == 0 ? 0 : 1]);
            Separation = FPVector2::Dot(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
            Point = clipPoint;
            break;
        }
        case ManifoldType::FaceB: {
            Normal = MathUtils::Mul(xfB.Rotation, pc.LocalNormal);
            const FPVector2 planePoint = MathUtils::Mul(xfB, pc.LocalPoint);
            const FPVector2 clipPoint = MathUtils::Mul(xfA, pc.LocalPoints[index == 0 ? 0 : 1]);
            Separation = FPVector2::Dot(clipPoint - planePoint, Normal) - pc.RadiusA - pc.RadiusB;
            Point = clipPoint;
            Normal = -Normal;
            break;
        }
        default:
            throw corelib::InvalidEnumArgumentException(
                corelib::Format("Invalid ManifoldType: {0}", static_cast<int>(pc.Type)));
    }
}

} // namespace physics
