#pragma once
#include <cstdint>

namespace joints {

// How consecutive rope particles are held at their rest distance.
enum class StretchingModel : std::int32_t {
    PbdStretchingModel = 0,
    XpbdStretchingModel = 1,
};

} // namespace joints
