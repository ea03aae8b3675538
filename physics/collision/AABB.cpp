/*
 * Narrows the ray's parameter range to the part inside both slabs of the box and reports where it
 * enters, as a fraction of the way from P1 to P2.
 */
#include "physics/collision/AABB.h"

#include <utility>

#include "physics/common/Settings.h"

namespace physics {

bool AABB::RayCast(RayCastOutput& output, const RayCastInput& input) const {
    output = RayCastOutput{};
    FP tmin = -Settings::MaxFloat;
    FP tmax = Settings::MaxFloat;
    const FPVector2 p = input.P1;
    const FPVector2 d = input.P2 - input.P1;
    const FPVector2 absD(FPMath::Abs(d.X), FPMath::Abs(d.Y));
    FPVector2 normal;

    const FP pAxis[2] = {p.X, p.Y};
    const FP dAxis[2] = {d.X, d.Y};
    const FP absAxis[2] = {absD.X, absD.Y};
    const FP lower[2] = {LowerBound.X, LowerBound.Y};
    const FP upper[2] = {UpperBound.X, UpperBound.Y};

    for (int i = 0; i < 2; ++i) {
        // A ray parallel to this slab would divide by almost zero; it misses when it starts
        // outside and is otherwise not limited by this axis.
        if (absAxis[i] < Settings::Epsilon) {
            if (pAxis[i] < lower[i] || upper[i] < pAxis[i]) return false;
            continue;
        }
        const FP invD = FP::One / dAxis[i];
        FP t1 = (lower[i] - pAxis[i]) * invD;
        FP t2 = (upper[i] - pAxis[i]) * invD;
        FP s = -FP::One;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = FP::One;
        }
        // The latest entry decides the face. From X -1 to 3 against 0 to 1, t1 is 0.25 and the
        // normal points to -X.
        if (t1 > tmin) {
            normal = i == 0 ? FPVector2(s, FP::Zero) : FPVector2(FP::Zero, s);
            tmin = t1;
        }
        tmax = FPMath::Min(tmax, t2);
        if (tmin > tmax) return false;
    }

    // A negative entry means the ray starts inside or beyond the box, which counts as a miss.
    if (tmin < FP::Zero || input.MaxFraction < tmin) return false;
    output.Fraction = tmin;
    output.Normal = normal;
    return true;
}

} // namespace physics
