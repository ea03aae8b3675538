/*
 * Bundles two proxies, their transforms and the choice whether radii count towards the distance.
 */
#pragma once
#include "physics/collision/DistanceProxy.h"
#include "physics/common/Transform.h"

namespace physics {

struct DistanceInput {
    DistanceProxy ProxyA;
    DistanceProxy ProxyB;
    Transform TransformA;
    Transform TransformB;
    bool UseRadii = false;
};

} // namespace physics
