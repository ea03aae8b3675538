#include "physics/joints/LimitedPointImpulse.h"

namespace joints {

using physics::MathUtils;

void SolveLimitedPointImpulse(const physics::EffectiveMass::Inverse2& mass, const FPVector2& cdot, FP maxImpulse,
                              FPVector2& accumulated, FP mA, FP iA, const FPVector2& rA, FPVector2& vA, FP& wA, FP mB,
                              FP iB, const FPVector2& rB, FPVector2& vB, FP& wB) {
    const MathUtils::FineVector2 impulse =
        physics::EffectiveMass::Accumulate(accumulated, mass.Solve(-cdot), [maxImpulse](const FPVector2& total) {
            if (MathUtils::LengthSquaredWide(total) <= MathUtils::SquareWide(maxImpulse)) return total;
            const FPVector2 n = FPVector2::Normalize(total);
            return FPVector2(n.X * maxImpulse, n.Y * maxImpulse);
        });
    vA -= MathUtils::MulRound(impulse, mA);
    wA -= MathUtils::CrossMulRound(rA, impulse, iA);
    vB += MathUtils::MulRound(impulse, mB);
    wB += MathUtils::CrossMulRound(rB, impulse, iB);
}

} // namespace joints
