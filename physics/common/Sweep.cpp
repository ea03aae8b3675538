/*
 * Interpolates the centre of mass and angle over a step, then derives the body origin from them.
 */
#include "physics/common/Sweep.h"

#include "physics/common/MathUtils.h"

namespace physics {

void Sweep::GetTransform(Transform& xf, FP beta) const {
    const FP oneMinusBeta = FP::One - beta;
    const FPVector2 p((C0.X * oneMinusBeta) + (beta * C.X), (C0.Y * oneMinusBeta) + (beta * C.Y));
    const FP angle = (A0 * oneMinusBeta) + (A * beta);
    xf = Transform(p, angle);
    xf.Position = xf.Position - MathUtils::Mul(xf.Rotation, LocalCenter);
}

void Sweep::Advance(FP alpha) {
    // Alpha0 must be below 1. Going from 0.5 to 0.75 covers half the remainder, so beta is 0.5.
    const FP beta = (alpha - Alpha0) / (FP::One - Alpha0);
    C0 = C0 + beta * (C - C0);
    A0 = A0 + beta * (A - A0);
    Alpha0 = alpha;
}

void Sweep::Normalize() {
    constexpr FP twoPi = FP::FromRaw(411774);
    // Floor also lifts negative angles.
    const FP d = FPMath::Floor(A0 / twoPi) * twoPi;
    A0 = A0 - d;
    A = A - d;
}

} // namespace physics
