#pragma once
#include <cstdint>

namespace physics {

enum class ShapeType : std::int32_t {
    Circle = 0,
    Edge = 1,
    Polygon = 2,
    Chain = 3,
    TypeCount = 4,  // number of kinds
};

} // namespace physics
