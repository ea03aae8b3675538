#pragma once
#include <cstdint>

namespace physics {

// How a manifold point changed from one manifold to the next.
enum class PointState : std::int32_t {
    NullState = 0,     // point does not exist
    AddState = 1,      // point is new
    PersistState = 2,  // point continues
    RemoveState = 3,   // point was removed
};

} // namespace physics
