/*
 * Selects how the local points and normal of a Manifold are read.
 */
#pragma once
#include <cstdint>

namespace physics {

enum class ManifoldType : std::int32_t { Circles = 0, FaceA = 1, FaceB = 2 };

} // namespace physics
