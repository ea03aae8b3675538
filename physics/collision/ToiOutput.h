#pragma once
#include <cstdint>

#include "physics/common/FixedPoint.h"

namespace physics {

struct ToiOutput {
    enum class ToiState : std::int32_t {
        Unknown = 0,
        Failed = 1,
        Overlapped = 2,
        Touching = 3,
        Separated = 4,
    };

    ToiState State = ToiState::Unknown;
    FP Time;  // a fraction of the step
};

} // namespace physics
