#pragma once
#include "physics/dynamics/IContactFilter.h"

namespace physics {

// Group, then category and mask. Stateless, so one shared instance serves
// every world on every thread.
class DefaultContactFilter final : public IContactFilter {
public:
    bool ShouldCollide(Fixture* fixtureA, Fixture* fixtureB) override;
};

} // namespace physics
