#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/rope/BendingModel.h"
#include "physics/rope/StretchingModel.h"

namespace joints {

using physics::FP;

// Solver settings of a rope. The rope keeps a pointer to the caller's object,
// so later changes are seen by the next Step; only the constraints' springs
// and dampers wait for Rope::SetTuning.
class RopeTuning {
public:
    joints::StretchingModel StretchingModel = joints::StretchingModel::PbdStretchingModel;
    joints::BendingModel BendingModel = joints::BendingModel::PbdAngleBendingModel;
    FP Damping;                  // velocity damping rate, per second
    FP StretchStiffness = FP::One;
    FP StretchHertz;             // left at 0
    FP StretchDamping;
    FP BendStiffness = FP::Half;
    FP BendHertz = FP::One;
    FP BendDamping;
    bool Isometric = false;           // bend solvers use rest lengths, not current ones
    bool FixedEffectiveMass = false;  // bend solvers use the mass computed at Create
    bool WarmStart = false;           // not read by the rope
};

} // namespace joints
