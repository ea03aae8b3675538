#pragma once
// A hand-built island of two bodies, so one joint's set-up and iterations can
// be driven and inspected without a world step.
#include <array>
#include <string>
#include <vector>

#include "physics/common/DumpLogger.h"
#include "physics/common/SolverData.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"

namespace jointtest {

using namespace physics;

inline FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// A static body when mass is 0, else dynamic with the given mass and inertia
// about its centre (the origin).
inline Body* MakeBody(World& world, FP mass, FP inertia, const FPVector2& position = {}, FP angle = {}) {
    BodyDef def;
    def.BodyType = mass > FP::Zero ? BodyType::DynamicBody : BodyType::StaticBody;
    def.Position = position;
    def.Angle = angle;
    Body* body = world.CreateBody(def);
    if (mass > FP::Zero) body->SetMassData(MassData{mass, FPVector2::Zero, inertia});
    return body;
}

struct HandSolver {
    std::array<Position, 2> positions{};
    std::array<Velocity, 2> velocities{};
    SolverData data;  // views of the two arrays above

    HandSolver(const HandSolver&) = delete;
    HandSolver& operator=(const HandSolver&) = delete;

    // Indexes body A as 0 and body B as 1 and copies their poses and velocities.
    HandSolver(Body* a, Body* b, FP dt = Raw(1092), bool warmStarting = false, FP dtRatio = FP::One) {
        a->IslandIndex = 0;
        b->IslandIndex = 1;
        positions[0] = {a->Sweep.C, a->Sweep.A};
        positions[1] = {b->Sweep.C, b->Sweep.A};
        velocities[0] = {a->LinearVelocity, a->AngularVelocity};
        velocities[1] = {b->LinearVelocity, b->AngularVelocity};
        TimeStep step;
        step.Dt = dt;
        step.InvDt = FP::One / dt;
        step.DtRatio = dtRatio;
        step.WarmStarting = warmStarting;
        step.VelocityIterations = 1;
        step.PositionIterations = 1;
        data = SolverData(step, positions, velocities);
    }

    void Iterate(joints::Joint& joint, int velocityIterations = 1) {
        joint.InitVelocityConstraints(data);
        for (int i = 0; i < velocityIterations; ++i) joint.SolveVelocityConstraints(data);
    }
};

struct CapturedLines : IDumpLogger {
    std::vector<std::string> lines;
    IDumpLogger* previous = DumpLogger::Instance();
    CapturedLines() { DumpLogger::SetInstance(this); }
    ~CapturedLines() override { DumpLogger::SetInstance(previous); }
    void Log(const std::string& message) override { lines.push_back(message); }
};

} // namespace jointtest
