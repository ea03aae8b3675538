#pragma once

namespace physics {

// Timings of a step in whole milliseconds. Diagnostics only: never feeds the
// simulation.
struct Profile {
    float Step = 0;
    float Collide = 0;
    float Solve = 0;
    float SolveInit = 0;
    float SolveVelocity = 0;
    float SolvePosition = 0;
    float Broadphase = 0;
    float SolveTOI = 0;
};

} // namespace physics
