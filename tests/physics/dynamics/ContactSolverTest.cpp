#include <gtest/gtest.h>

#include <array>

#include "physics/dynamics/ContactSolver.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

// Two overlapping circles and their touching contact, as an island holds them.
struct TouchingPair {
    World world;
    CircleShape circle = Circle(FP::Half);
    Contact* contact = nullptr;
    std::array<Position, 2> positions{};
    std::array<Velocity, 2> velocities{};

    TouchingPair() {
        Body* a = MakeBody(world, BodyType::DynamicBody);
        Body* b = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Half + FP::Half / 2, FP::Zero));
        a->IslandIndex = 0;
        b->IslandIndex = 1;
        MakePair(world, Attach(a, circle, FP::One), 0, Attach(b, circle, FP::One), 0);
        contact = FirstContact(world);
        contact->Update(nullptr);
        positions = {Position{a->Sweep.C, a->Sweep.A}, Position{b->Sweep.C, b->Sweep.A}};
    }
};

} // namespace

// Two steps of the same length have a ratio of raw 65535 (1/dt and dt each
// round). Carried over with the library's product, a positive impulse lost a
// raw unit every step while a negative one kept its size: friction impulses
// held a stack of boxes more weakly one way than the other, and it leaned.
TEST(ContactSolver, WarmStartBetweenEqualStepsCarriesImpulsesOfEitherSignAlike) {
    TouchingPair pair;
    ASSERT_NE(pair.contact, nullptr);
    ASSERT_EQ(pair.contact->Manifold.PointCount, 1);
    TimeStep step;
    step.Dt = FP::FromRaw(1092);
    step.DtRatio = FP::FromRaw(65535);
    step.WarmStarting = true;
    Contact* contacts[] = {pair.contact};

    const auto carry = [&](FP normal, FP tangent) {
        pair.contact->Manifold.Points[0].NormalImpulse = normal;
        pair.contact->Manifold.Points[0].TangentImpulse = tangent;
        ContactSolver solver;
        solver.Setup(ContactSolverDef(step, 1, contacts, pair.positions, pair.velocities));
        const VelocityConstraintPoint point = solver.VelocityConstraints[0].Points[0];
        solver.Reset();
        return point;
    };

    for (const std::int64_t stored : {1, 1000, 32767, 32768, 100000, 5000000}) {
        SCOPED_TRACE(stored);
        const VelocityConstraintPoint forward = carry(Raw(stored), Raw(stored));
        const VelocityConstraintPoint backward = carry(Raw(stored), Raw(-stored));
        EXPECT_EQ(backward.TangentImpulse, -forward.TangentImpulse);
        EXPECT_EQ(backward.NormalImpulse, forward.NormalImpulse);
        // A 65536th of the impulse is all the ratio may take.
        const std::int64_t lost = stored - forward.NormalImpulse.RawValue;
        EXPECT_GE(lost, 0);
        EXPECT_LE(lost, (stored + 32768) / 65536);
    }
}
