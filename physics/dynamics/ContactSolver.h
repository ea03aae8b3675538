#pragma once
// Sequential-impulse solver for the touching contacts of one island, with the
// position correction that runs on the same constraints.
#include <span>

#include "physics/dynamics/ContactPositionConstraint.h"
#include "physics/dynamics/ContactSolverDef.h"
#include "physics/dynamics/ContactVelocityConstraint.h"
#include "physics/dynamics/FineContactConstraint.h"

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
    // The fine inverses of the constraints marked Fine.
    [[gnu::noinline]] void SetupFine();

    int _contactCount = 0;
    FP _invDt;  // of the step being solved
    std::span<Contact*> _contacts;
    std::span<Position> _positions;
    std::span<Velocity> _velocities;
    // Rented only when a constraint is Fine; entry i beside constraint i.
    std::span<FineContactConstraint> _fine;
};

} // namespace physics
