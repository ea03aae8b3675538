#pragma once
#include <vector>

#include "physics/common/FixedPoint.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

class RopeTuning;

// What a rope is built from. Vertices are relative to Position; a mass of 0
// or less pins its particle.
struct RopeDef {
    FPVector2 Position;
    std::vector<FPVector2> Vertices;
    int Count = 0;
    std::vector<FP> Masses;
    FPVector2 Gravity;
    RopeTuning* Tuning = nullptr;  // not owned; the rope keeps this pointer
};

} // namespace joints
