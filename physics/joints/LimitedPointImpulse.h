#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/common/TimeStep.h"
#include "physics/joints/InverseProducts.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// The point row of the friction and motor joints: the impulse that stops the
// relative anchor velocity cdot, added to the accumulated impulse, whose
// length is then limited to maxImpulse, and the change applied to both
// bodies with their inverse masses and inertias (raw, or fine: see
// InverseProducts). The squares are taken without wrapping (impulses pass
// 46,341 units).
template <typename Inverse>
void SolveLimitedPointImpulse(const physics::EffectiveMass::Inverse2& mass, const FPVector2& cdot, FP maxImpulse,
                              FPVector2& accumulated, const Inverse& mA, const Inverse& iA, const FPVector2& rA,
                              FPVector2& vA, FP& wA, const Inverse& mB, const Inverse& iB, const FPVector2& rB,
                              FPVector2& vB, FP& wB);

// The set-up of the same two joints: the point row's and the angular row's
// effective masses, exact, and the warm start of their impulses scaled to
// the step (or their reset).
template <typename Inverse>
void SetUpPointAndAngularRows(const physics::TimeStep& step, const Inverse& mA, const Inverse& mB, const Inverse& iA,
                              const Inverse& iB, const FPVector2& rA, const FPVector2& rB,
                              physics::EffectiveMass::Inverse2& linearMass, physics::EffectiveMass::Inverse1& angularMass,
                              FPVector2& linearImpulse, FP& angularImpulse, FPVector2& vA, FP& wA, FPVector2& vB,
                              FP& wB) {
    using Products = InverseProducts;
    linearMass = Products::Point(mA, mB, iA, iB, rA, rB).Inverse();
    angularMass = physics::EffectiveMass::Invert(Products::Share(iA) + Products::Share(iB));
    if (step.WarmStarting) {
        const FP ratio = step.DtRatio;
        linearImpulse = FPVector2(physics::MathUtils::MulWide(ratio, linearImpulse.X), physics::MathUtils::MulWide(ratio, linearImpulse.Y));
        angularImpulse = physics::MathUtils::MulWide(ratio, angularImpulse);
        const FPVector2 p = linearImpulse;
        Products::Apply(p, physics::MathUtils::CrossWide(rA, p) + angularImpulse,
                        physics::MathUtils::CrossWide(rB, p) + angularImpulse, mA, iA, mB, iB, vA, wA, vB, wB);
    } else {
        linearImpulse = FPVector2::Zero;
        angularImpulse = FP::Zero;
    }
}

} // namespace joints
