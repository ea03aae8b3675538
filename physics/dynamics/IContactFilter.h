#pragma once

namespace physics {

class Fixture;

// Decides whether two fixtures may collide; true lets the pair through.
class IContactFilter {
public:
    virtual ~IContactFilter() = default;
    virtual bool ShouldCollide(Fixture* fixtureA, Fixture* fixtureB) = 0;
};

} // namespace physics
