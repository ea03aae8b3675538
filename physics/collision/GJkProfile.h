#pragma once

namespace physics {

// Optional counters of the distance query; diagnostics only.
class GJkProfile {
public:
    int GjkCalls = 0;
    int GjkIters = 0;
    int GjkMaxIters = 0;
};

} // namespace physics
