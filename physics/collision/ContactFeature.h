#pragma once
#include <cstdint>

namespace physics {

// The pair of shape features (vertex or face) that produced a contact point.
struct ContactFeature {
    enum class FeatureType : std::uint8_t { Vertex = 0, Face = 1 };

    std::uint8_t IndexA = 0;  // feature index on shape A
    std::uint8_t IndexB = 0;  // feature index on shape B
    std::uint8_t TypeA = 0;   // FeatureType on shape A
    std::uint8_t TypeB = 0;   // FeatureType on shape B

    constexpr ContactFeature() = default;
    constexpr ContactFeature(std::uint8_t indexA, std::uint8_t indexB, FeatureType typeA, FeatureType typeB)
        : IndexA(indexA), IndexB(indexB), TypeA(static_cast<std::uint8_t>(typeA)),
          TypeB(static_cast<std::uint8_t>(typeB)) {}

    friend constexpr bool operator==(const ContactFeature& a, const ContactFeature& b) = default;
};

} // namespace physics
