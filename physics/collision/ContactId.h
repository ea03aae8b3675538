#pragma once
#include <cstdint>

#include "physics/collision/ContactFeature.h"

namespace physics {

// Identifies a contact point across steps: two points are the same point
// exactly when their keys are equal. The key is the four feature bytes packed
// as IndexA + IndexB·2^8 + TypeA·2^16 + TypeB·2^24.
struct ContactId {
    struct ContactFeature ContactFeature;

    constexpr ContactId() = default;
    constexpr explicit ContactId(const struct ContactFeature& feature) : ContactFeature(feature) {}

    constexpr std::uint32_t Key() const {
        return static_cast<std::uint32_t>(ContactFeature.IndexA) |
               (static_cast<std::uint32_t>(ContactFeature.IndexB) << 8) |
               (static_cast<std::uint32_t>(ContactFeature.TypeA) << 16) |
               (static_cast<std::uint32_t>(ContactFeature.TypeB) << 24);
    }
    // Writes all four features.
    constexpr void SetKey(std::uint32_t key) {
        ContactFeature.IndexA = static_cast<std::uint8_t>(key & 0xFFu);
        ContactFeature.IndexB = static_cast<std::uint8_t>((key >> 8) & 0xFFu);
        ContactFeature.TypeA = static_cast<std::uint8_t>((key >> 16) & 0xFFu);
        ContactFeature.TypeB = static_cast<std::uint8_t>((key >> 24) & 0xFFu);
    }

    friend constexpr bool operator==(const ContactId& a, const ContactId& b) { return a.Key() == b.Key(); }
};

} // namespace physics
