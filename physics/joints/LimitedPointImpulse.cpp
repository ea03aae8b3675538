/*
 * Solves one limited point row for two bodies: the change in the accumulated impulse pushes body A
 * one way and body B the other, both linearly and as a turn about their arms.
 */
#include "physics/joints/LimitedPointImpulse.h"

#include "physics/joints/InverseProducts.h"

namespace joints {

using physics::MathUtils;

template <typename Inverse>
void SolveLimitedPointImpulse(const physics::EffectiveMass::Inverse2& mass, const FPVector2& cdot, FP maxImpulse,
                              FPVector2& accumulated, const Inverse& mA, const Inverse& iA, const FPVector2& rA,
                              FPVector2& vA, FP& wA, const Inverse& mB, const Inverse& iB, const FPVector2& rB,
                              FPVector2& vB, FP& wB) {
    using Products = InverseProducts;
    const MathUtils::FineVector2 impulse =
        physics::EffectiveMass::Accumulate(accumulated, mass.Solve(-cdot), [maxImpulse](const FPVector2& total) {
            // The limit bounds the total, not this pass's share, so a later pass can take back
            // what an earlier one gave. A zero total always returns here and never reaches
            // Normalize. With maxImpulse 10, a total of (12, 16) has 400 > 100 and becomes (0.6,
            // 0.8) × 10 = (6, 8).
            if (MathUtils::LengthSquaredWide(total) <= MathUtils::SquareWide(maxImpulse)) return total;
            const FPVector2 n = FPVector2::Normalize(total);
            return FPVector2(n.X * maxImpulse, n.Y * maxImpulse);
        });
    vA -= Products::Change(impulse, mA);
    wA -= Products::Turn(rA, impulse, iA);
    vB += Products::Change(impulse, mB);
    wB += Products::Turn(rB, impulse, iB);
}

// The template's body is visible only in this source file, so another kind of Inverse needs its
// own instantiation here to link.
template void SolveLimitedPointImpulse<FP>(const physics::EffectiveMass::Inverse2&, const FPVector2&, FP, FPVector2&,
                                           const FP&, const FP&, const FPVector2&, FPVector2&, FP&, const FP&,
                                           const FP&, const FPVector2&, FPVector2&, FP&);
template void SolveLimitedPointImpulse<physics::FineInverse>(
    const physics::EffectiveMass::Inverse2&, const FPVector2&, FP, FPVector2&, const physics::FineInverse&,
    const physics::FineInverse&, const FPVector2&, FPVector2&, FP&, const physics::FineInverse&,
    const physics::FineInverse&, const FPVector2&, FPVector2&, FP&);

} // namespace joints
