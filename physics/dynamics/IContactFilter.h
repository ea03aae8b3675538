#pragma once

namespace physics {

class Fixture;

// Decides whether two fixtures may collide; true lets the pair through.
// Called from a step, which refuses changes as while locked (see World).
class IContactFilter {
public:
    virtual ~IContactFilter() = default;
    virtual bool ShouldCollide(Fixture* fixtureA, Fixture* fixtureB) = 0;
};

} // namespace physics
