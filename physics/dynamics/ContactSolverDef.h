/*
 * Bundles one island's step data with views of its contacts, positions and velocities. The spans
 * own nothing, so the caller's arrays must outlive every use of them.
 */
#pragma once
#include <span>

#include "physics/common/Position.h"
#include "physics/common/TimeStep.h"
#include "physics/common/Velocity.h"

namespace physics {

class Contact;

// What one island hands its contact solver.
struct ContactSolverDef {
    TimeStep Step;
    // Passed apart from Contacts, whose length is not compared with it here.
    int ContactCount = 0;
    std::span<Contact*> Contacts;
    std::span<Position> Positions;
    std::span<Velocity> Velocities;

    ContactSolverDef() = default;
    ContactSolverDef(const TimeStep& step, int contactCount, std::span<Contact*> contacts,
                     std::span<Position> positions, std::span<Velocity> velocities)
        : Step(step), ContactCount(contactCount), Contacts(contacts), Positions(positions), Velocities(velocities) {}
};

} // namespace physics
