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
    // value lets the cast go on unchanged. Outside a step the callback may
    // destroy the fixture, its body or anything else and go on or stop, as a
    // hit-scan weapon does: nothing destroyed is reported afterwards.
    // Creating fixtures, moving bodies, changing their type, enabling them,
    // stepping and disposing are refused (null or nothing) until the cast
    // ends; see World.
    virtual FP RayCastCallback(Fixture* fixture, const FPVector2& point, const FPVector2& normal, FP fraction) = 0;
};

} // namespace physics
