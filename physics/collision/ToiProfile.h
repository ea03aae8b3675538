#pragma once

namespace physics {

class World;

// Optional statistics of the time-of-impact computation; diagnostics only,
// never read back by the engine.
class ToiProfile {
public:
    float ToiTime = 0.0f;     // milliseconds
    float ToiMaxTime = 0.0f;  // milliseconds
    int ToiCalls = 0;
    int ToiIters = 0;
    int ToiMaxIters = 0;
    int ToiRootIters = 0;
    int ToiMaxRootIters = 0;
    physics::World* World = nullptr;  // the world that owns the profile
};

} // namespace physics
