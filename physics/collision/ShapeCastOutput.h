#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

struct ShapeCastOutput {
    FPVector2 Point;  // the hit point on A's surface
    FPVector2 Normal;
    FP Lambda;        // fraction of TranslationB at the hit
    int Iterations = 0;
};

} // namespace physics
