#pragma once
#include "physics/collision/Manifold.h"
#include "physics/common/FixedArray.h"
#include "physics/common/Transform.h"

namespace physics {

// A manifold seen in world space.
struct WorldManifold {
    FPVector2 Normal;                  // from A to B, for every manifold type
    FixedArray2<FPVector2> Points;     // midway between the two surfaces
    FixedArray2<FP> Separations;       // negative when the shapes overlap

    // Leaves the record as it was when the manifold has no point or an
    // unknown type.
    void Initialize(const Manifold& manifold, const Transform& xfA, FP radiusA, const Transform& xfB, FP radiusB);
};

} // namespace physics
