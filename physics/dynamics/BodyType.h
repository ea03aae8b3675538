/*
 * The three kinds of body, with StaticBody as zero.
 */
#pragma once
#include <cstdint>

namespace physics {

enum class BodyType : std::int32_t {
    StaticBody = 0,
    KinematicBody = 1,
    DynamicBody = 2,
};

} // namespace physics
