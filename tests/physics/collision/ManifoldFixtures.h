#pragma once
// Shared helpers of the manifold generator tests.
#include <gtest/gtest.h>

#include "physics/collision/Manifold.h"
#include "physics/common/Transform.h"

namespace manifold_test {

using physics::FP;
using physics::FPVector2;

inline FP Raw(std::int64_t r) { return FP::FromRaw(r); }
inline FPVector2 V(std::int64_t x, std::int64_t y) { return {Raw(x), Raw(y)}; }
inline FPVector2 U(int x, int y) { return {FP(x), FP(y)}; }

inline physics::Transform At(FPVector2 position) {
    return physics::Transform(position, physics::Rotation(FP::Zero, FP::One));
}

// A manifold whose every field holds a recognisable value, so that tests see
// which fields a generator wrote and which it left alone.
inline physics::Manifold Sentinel() {
    physics::Manifold m;
    for (int i = 0; i < 2; ++i) {
        m.Points[i].LocalPoint = V(777 + i, 888 + i);
        m.Points[i].NormalImpulse = Raw(1111 + i);
        m.Points[i].TangentImpulse = Raw(2222 + i);
        m.Points[i].Id.SetKey(0xABCD0000u + static_cast<std::uint32_t>(i));
    }
    m.LocalNormal = V(555, 555);
    m.LocalPoint = V(666, 666);
    m.Type = static_cast<physics::ManifoldType>(9);
    m.PointCount = 2;
    return m;
}

// Impulses are never written, and points beyond the new count keep their old values.
inline void ExpectUntouchedBeyondCount(const physics::Manifold& m) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.Points[i].NormalImpulse, Raw(1111 + i)) << "point " << i;
        EXPECT_EQ(m.Points[i].TangentImpulse, Raw(2222 + i)) << "point " << i;
    }
    for (int i = m.PointCount; i < 2; ++i) {
        EXPECT_EQ(m.Points[i].LocalPoint, V(777 + i, 888 + i)) << "point " << i;
        EXPECT_EQ(m.Points[i].Id.Key(), 0xABCD0000u + static_cast<std::uint32_t>(i)) << "point " << i;
    }
}

} // namespace manifold_test
