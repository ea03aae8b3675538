#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {

class Fixture;

// The caller's side of World::RayCast.
class IRayCastCallback {
public:
    virtual ~IRayCastCallback() = default;
    // Called for each fixture child the segment hits, with the hit point, the
    // surface normal and the fraction along the segment. Returning 0 ends the
    // cast, a positive value clips the segment to that fraction, a negative
    // value lets the cast go on unchanged.
    virtual FP RayCastCallback(Fixture* fixture, const FPVector2& point, const FPVector2& normal, FP fraction) = 0;
};

} // namespace physics
