#pragma once
#include <cstdint>

#include "physics/common/FixedArray.h"
#include "physics/common/FixedPoint.h"

namespace physics {

// Warm-start record the caller keeps between distance queries of one pair.
// A zeroed cache (Count 0) holds nothing.
struct SimplexCache {
    FP Metric;                // the last simplex's metric
    std::uint16_t Count = 0;  // cached vertices
    FixedArray3<std::uint8_t> IndexA;
    FixedArray3<std::uint8_t> IndexB;
};

} // namespace physics
