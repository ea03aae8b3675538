#pragma once
#include <cstdint>

#include "physics/common/EnumExtensions.h"

namespace physics {

enum class BodyFlags : std::int32_t {
    None = 0,
    Island = 1,         // visited by the current island search
    IsAwake = 2,
    AutoSleep = 4,      // sleeping allowed
    IsBullet = 8,
    FixedRotation = 16,
    IsEnabled = 32,
    Toi = 64,           // time of impact already computed in this step
};
PHYSICS_FLAG_ENUM(BodyFlags);

} // namespace physics
