#pragma once
#include <cstdint>

namespace joints {

// How three consecutive rope particles resist bending.
enum class BendingModel : std::int32_t {
    SpringAngleBendingModel = 0,
    PbdAngleBendingModel = 1,
    XpdAngleBendingModel = 2,  // the XPBD angle solver
    PbdDistanceBendingModel = 3,
    PbdHeightBendingModel = 4,
    PbdTriangleBendingModel = 5,
};

} // namespace joints
