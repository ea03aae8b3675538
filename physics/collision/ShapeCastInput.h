#pragma once
#include "physics/collision/DistanceProxy.h"
#include "physics/common/Transform.h"

namespace physics {

struct ShapeCastInput {
    DistanceProxy ProxyA;
    DistanceProxy ProxyB;
    Transform TransformA;
    Transform TransformB;
    FPVector2 TranslationB;  // the translation of B to cast along
};

} // namespace physics
