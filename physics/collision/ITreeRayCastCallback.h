#pragma once
#include "physics/collision/RayCastInput.h"

namespace physics {

class ITreeRayCastCallback {
public:
    virtual ~ITreeRayCastCallback() = default;
    // Called for each leaf the ray may hit, with the current maximum fraction.
    // 0 ends the cast, a positive value clips the ray to it, a negative value
    // lets the cast go on unchanged.
    virtual FP RayCastCallback(const RayCastInput& input, int proxyId) = 0;
};

} // namespace physics
