#pragma once
#include "physics/collision/ContactId.h"
#include "physics/common/FixedPoint.h"

namespace physics {

// A segment end point during face clipping, with the features that made it.
struct ClipVertex {
    FPVector2 Vector;
    ContactId Id;
};

} // namespace physics
