#pragma once
#include <span>

#include "physics/common/Position.h"
#include "physics/common/TimeStep.h"
#include "physics/common/Velocity.h"

namespace physics {

// What the island hands to every joint solver: the step and views of the
// island's arrays, indexed by Body::IslandIndex. The arrays belong to the
// island and outlive one solve only there.
struct SolverData {
    TimeStep Step;
    std::span<Position> Positions;
    std::span<Velocity> Velocities;

    SolverData() = default;
    SolverData(const TimeStep& step, std::span<Position> positions, std::span<Velocity> velocities)
        : Step(step), Positions(positions), Velocities(velocities) {}
};

} // namespace physics
