#pragma once
// The working set of one solve: bodies, touching contacts and joints, with one
// solver position and velocity per body. Arrays are rented for one phase.
#include <span>

#include "physics/common/Position.h"
#include "physics/common/Profile.h"
#include "physics/common/TimeStep.h"
#include "physics/common/Velocity.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/ContactSolver.h"
#include "platform/corelib/Stopwatch.h"

namespace joints {
class Joint;
}

namespace physics {

class Body;
class Contact;
class IContactListener;

class Island {
public:
    Island() = default;
    Island(const Island&) = delete;
    Island& operator=(const Island&) = delete;
    ~Island();

    std::span<Body*> Bodies;
    int BodyCount = 0;
    int ContactCount = 0;
    IContactListener* ContactListener = nullptr;
    std::span<Contact*> Contacts;
    int JointCount = 0;
    std::span<joints::Joint*> Joints;
    std::span<Position> Positions;
    std::span<Velocity> Velocities;
    // Off, Solve reads no clock and leaves its profile zero.
    bool IsProfiling = true;

    void Setup(int bodyCapacity, int contactCapacity, int jointCapacity, IContactListener* contactListener);
    void Clear() {
        BodyCount = 0;
        ContactCount = 0;
        JointCount = 0;
    }
    // Inline: the island searches add every body and contact they reach.
    void Add(Body* body);
    void Add(Contact* contact) { Contacts[static_cast<std::size_t>(ContactCount++)] = contact; }
    void Add(joints::Joint* joint) { Joints[static_cast<std::size_t>(JointCount++)] = joint; }
    void Solve(Profile& profile, const TimeStep& step, const FPVector2& gravity, bool allowSleep);
    // Solves the rest of a step after a time of impact; only the two bodies of
    // the impact (island indices toiIndexA, toiIndexB) move in the position
    // correction. No joints, no warm start, no sleep test.
    void SolveTOI(const TimeStep& subStep, int toiIndexA, int toiIndexB);
    void Report(std::span<const ContactVelocityConstraint> constraints);
    void Reset();

private:
    void IntegratePosition(int i, FP h);
    void ReturnArrays();

    ContactSolver _solveContactSolver;
    ContactSolver _solveToiContactSolver;
    corelib::Stopwatch _solveTimer;
};

inline void Island::Add(Body* body) {
    body->IslandIndex = BodyCount;
    Bodies[static_cast<std::size_t>(BodyCount++)] = body;
}

} // namespace physics
