#pragma once
#include "physics/collision/GJkProfile.h"
#include "physics/collision/ToiInput.h"
#include "physics/collision/ToiOutput.h"
#include "physics/collision/ToiProfile.h"

namespace physics {

// Conservative advancement: the first fraction in [0, Tmax] at which two swept
// proxies come within the target distance of each other.
class TimeOfImpact {
public:
    static constexpr int MaxIterations = 20;
    static constexpr int MaxPushBackIterations = 8;
    static constexpr int MaxRootIterations = 50;

    // Either profile may be null; they only accumulate statistics.
    static void ComputeTimeOfImpact(ToiOutput& output, const ToiInput& input, ToiProfile* toiProfile = nullptr,
                                    GJkProfile* gjkProfile = nullptr);
};

} // namespace physics
