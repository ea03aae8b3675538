#pragma once
#include "physics/common/EffectiveMass.h"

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

} // namespace joints
