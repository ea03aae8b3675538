/*
 * Holds a body's placement as an origin and a rotation kept as sine and cosine, so mapping points
 * needs no trigonometry.
 */
#pragma once
#include <string>

#include "physics/common/Rotation.h"

namespace physics {

// Maps a local point v to Position + Rotation applied to v.
struct Transform {
    FPVector2 Position;
    // The member hides the type of the same name, hence the word struct here and in the
    // constructor.
    struct Rotation Rotation;

    constexpr Transform() = default;
    constexpr Transform(const FPVector2& position, const struct Rotation& rotation)
        : Position(position), Rotation(rotation) {}
    Transform(const FPVector2& position, FP angle) : Position(position), Rotation(angle) {}

    constexpr void SetIdentity() {
        Position = FPVector2::Zero;
        // A zero rotation would collapse every point onto Position.
        Rotation.SetIdentity();
    }
    void Set(const FPVector2& position, FP angle) {
        Position = position;
        Rotation.Set(angle);
    }

    // "({0},{1}), Cos:{2}, Sin:{3})"
    std::string ToString() const;

    friend constexpr bool operator==(const Transform& a, const Transform& b) = default;
};

} // namespace physics
