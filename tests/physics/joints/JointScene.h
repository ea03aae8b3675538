/*
 * Supplies the bodies, stepping and recorders that joint tests share, all in fixed-point units. A
 * test either steps a real world with StepWorld or calls a joint's solver methods by hand on the
 * data of a TwoBodySolve. DumpCapture and DrawLog collect what a joint writes or draws, so that it
 * can be compared afterwards.
 */
#pragma once
// Small worlds for the joint-kind tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "physics/collision/MassData.h"
#include "physics/common/DumpLogger.h"
#include "physics/common/IDrawer.h"
#include "physics/common/SolverData.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/BodyDef.h"
#include "physics/dynamics/World.h"

namespace jointscene {

using physics::Body;
using physics::FP;
using physics::FPVector2;

// Takes the value in units of 1 / 65536, so Raw(32768) is one half.
inline FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// 65536 / 60 leaves raw 1092, slightly under a sixtieth: 60 steps advance raw 65520, not 65536.
inline const FP Dt = FP::One / FP(60);

// Sets no body type, so it relies on the default of BodyDef.
inline Body* StaticBody(physics::World& world, const FPVector2& position = {}) {
    physics::BodyDef def;
    def.Position = position;
    return world.CreateBody(def);
}

// The body gets no fixture; its mass and inertia come from SetMassData alone, with the centre of
// mass at the body's origin.
inline Body* DynamicBody(physics::World& world, const FPVector2& position, FP mass = FP::One,
                         FP inertia = FP::Half) {
    physics::BodyDef def;
    def.BodyType = physics::BodyType::DynamicBody;
    def.Position = position;
    Body* body = world.CreateBody(def);
    body->SetMassData(physics::MassData{mass, FPVector2::Zero, inertia});
    return body;
}

inline void StepWorld(physics::World& world, int steps) {
    for (int i = 0; i < steps; ++i) world.Step(Dt, 8, 3);
}

// The solver's view of two bodies, as an island would hand it to a joint:
// body a at index 0, body b at index 1.
struct TwoBodySolve {
    physics::Position positions[2];
    physics::Velocity velocities[2];
    physics::SolverData data;

    // Copies the bodies' state into the arrays and overwrites their IslandIndex, by which a joint
    // finds its entries. Later changes to the bodies do not reach the arrays, so construct this
    // after the bodies are set up.
    TwoBodySolve(Body* a, Body* b, FP dtRatio, bool warmStarting) {
        Body* bodies[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            bodies[i]->IslandIndex = i;
            positions[i] = {bodies[i]->Sweep.C, bodies[i]->Sweep.A};
            velocities[i] = {bodies[i]->LinearVelocity, bodies[i]->AngularVelocity};
        }
        physics::TimeStep step;
        step.Dt = Dt;
        // Given as exactly 60; dividing one by the rounded Dt would give about 60.015.
        step.InvDt = FP(60);
        step.DtRatio = dtRatio;
        step.WarmStarting = warmStarting;
        data = physics::SolverData(step, positions, velocities);
    }
};

// Captures dump lines while it lives.
class DumpCapture : public physics::IDumpLogger {
public:
    // The old logger is read in the initialiser, before the body replaces it. Nested captures must
    // end in reverse order, or a finished one is installed again.
    DumpCapture() : _previous(physics::DumpLogger::Instance()) { physics::DumpLogger::SetInstance(this); }
    ~DumpCapture() override { physics::DumpLogger::SetInstance(_previous); }
    // A copy would restore the old logger a second time when it is destroyed.
    DumpCapture(const DumpCapture&) = delete;
    DumpCapture& operator=(const DumpCapture&) = delete;
    void Log(const std::string& message) override { Lines.push_back(message); }
    std::vector<std::string> Lines;

private:
    // Not owned; it has to outlive the capture, because the destructor installs it again.
    physics::IDumpLogger* _previous;
};

// Records what a joint draws.
struct DrawLog : physics::IDrawer {
    struct Segment {
        FPVector2 P1, P2;
        physics::Color Color;
    };
    struct Point {
        FPVector2 P;
        FP Size;
        physics::Color Color;
    };
    std::vector<Segment> Segments;
    std::vector<Point> Points;
    std::vector<std::pair<FPVector2, FP>> Circles;
    // Reports DrawJoint so that a caller which checks the flags before drawing joints does not
    // skip them.
    physics::DrawFlag Flags() const override { return physics::DrawFlag::DrawJoint; }
    void SetFlags(physics::DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const physics::Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const physics::Color&) override {}
    void DrawCircle(const FPVector2& c, FP r, const physics::Color&) override { Circles.emplace_back(c, r); }
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const physics::Color&) override {}
    void DrawSegment(const FPVector2& p1, const FPVector2& p2, const physics::Color& c) override {
        Segments.push_back({p1, p2, c});
    }
    void DrawTransform(const physics::Transform&) override {}
    void DrawPoint(const FPVector2& p, FP size, const physics::Color& c) override { Points.push_back({p, size, c}); }
};

} // namespace jointscene
