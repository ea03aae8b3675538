#pragma once
// Sequential-impulse solver for the touching contacts of one island, with the
// position correction that runs on the same constraints.
#include <span>

#include "physics/dynamics/ContactPositionConstraint.h"
#include "physics/dynamics/ContactSolverDef.h"
#include "physics/dynamics/ContactVelocityConstraint.h"

namespace physics {

class ContactSolver {
public:
    ContactSolver() = default;
    ContactSolver(const ContactSolver&) = delete;
    ContactSolver& operator=(const ContactSolver&) = delete;
    ~ContactSolver();

    // Rented from the shared pools between Setup and Reset; empty otherwise.
    std::span<ContactPositionConstraint> PositionConstraints;
    std::span<ContactVelocityConstraint> VelocityConstraints;

    void Setup(const ContactSolverDef& def);
    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when the smallest separation is at least −3 × LinearSlop.
    bool SolvePositionConstraints();
    // Only the two bodies of the impact move; true at −1.5 × LinearSlop.
    bool SolveTOIPositionConstraints(int toiIndexA, int toiIndexB);
    void Reset();

private:
    bool SolvePositions(bool toi, int toiIndexA, int toiIndexB);
    // The rotations of a constraint's bodies are table reads at angles spread
    // over the whole table: the loops fetch those of a constraint ahead.
    void PrefetchRotations(int index) const {
        if (index >= _contactCount) return;
        const ContactPositionConstraint& pc = PositionConstraints[static_cast<std::size_t>(index)];
        FPMath::PrefetchSinCos(_positions[static_cast<std::size_t>(pc.IndexA)].Angle);
        FPMath::PrefetchSinCos(_positions[static_cast<std::size_t>(pc.IndexB)].Angle);
    }

    int _contactCount = 0;
    FP _invDt;  // of the step being solved
    std::span<Contact*> _contacts;
    std::span<Position> _positions;
    std::span<Velocity> _velocities;
};

} // namespace physics
