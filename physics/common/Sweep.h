#pragma once
#include "physics/common/Transform.h"

namespace physics {

// A body's motion over one step.
struct Sweep {
    FPVector2 LocalCenter;  // centre of mass in body coordinates
    FPVector2 C0;           // world centre at time Alpha0
    FPVector2 C;            // world centre at the end of the step
    FP A0;
    FP A;
    FP Alpha0;              // fraction of the step (0..1) at which C0 and A0 hold

    // The transform at fraction beta of the step.
    void GetTransform(Transform& xf, FP beta) const;
    // Moves the sweep start to fraction alpha.
    void Advance(FP alpha);
    // Brings A0 into one turn and shifts A by the same amount.
    void Normalize();
};

} // namespace physics
