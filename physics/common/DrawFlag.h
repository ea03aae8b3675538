/*
 * Declares single-bit drawing options that PHYSICS_FLAG_ENUM lets callers combine and test with
 * the bitwise operators.
 */
#pragma once
#include <cstdint>

#include "physics/common/EnumExtensions.h"

namespace physics {

enum class DrawFlag : std::int32_t {
    None = 0,
    DrawShape = 1,
    DrawJoint = 2,
    DrawAABB = 4,
    DrawPair = 8,
    DrawCenterOfMass = 16,
    DrawContactPoint = 32,
};
PHYSICS_FLAG_ENUM(DrawFlag);

} // namespace physics
