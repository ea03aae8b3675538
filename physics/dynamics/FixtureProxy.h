#pragma once
#include "physics/collision/AABB.h"

namespace physics {

class Fixture;

// One broad-phase proxy of a fixture child; its address is the proxy's user
// data, so the fixture never moves these records.
struct FixtureProxy {
    physics::AABB AABB;
    int ChildIndex = 0;
    physics::Fixture* Fixture = nullptr;
    int ProxyId = -1;  // no proxy
};

} // namespace physics
