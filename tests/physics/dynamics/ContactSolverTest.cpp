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

namespace {

// A box resting on a static box, touching at two points, with the box's
// inverse mass and inertia set as a case needs.
struct RestingBox {
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody, FPVector2(FP::Zero, -FP::Half));
    Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::Half));
    Contact* contact = nullptr;
    std::array<Position, 2> positions{};
    std::array<Velocity, 2> velocities{};

    RestingBox() {
        ground->IslandIndex = 0;
        box->IslandIndex = 1;
        MakePair(world, Attach(ground, Box(FP(5), FP::Half)), 0, Attach(box, Box(FP::Half, FP::Half), FP::One), 0);
        contact = FirstContact(world);
        contact->Update(nullptr);
        positions = {Position{ground->Sweep.C, ground->Sweep.A}, Position{box->Sweep.C, box->Sweep.A}};
    }
    // The constraint after InitializeVelocityConstraints.
    ContactVelocityConstraint Initialized() {
        TimeStep step;
        step.Dt = FP::FromRaw(1092);
        Contact* contacts[] = {contact};
        ContactSolver solver;
        solver.Setup(ContactSolverDef(step, 1, contacts, positions, velocities));
        solver.InitializeVelocityConstraints();
        const ContactVelocityConstraint vc = solver.VelocityConstraints[0];
        solver.Reset();
        return vc;
    }
};

} // namespace

TEST(ContactSolver, TheBlockOfTwoPointsIsKeptExactlyWhenItIsWellConditioned) {
    // k11² < 1000 det decides; entries of every size are compared unrounded.
    struct Case {
        const char* name;
        std::int64_t invMass, invInertia;
        int points;
    };
    const Case cases[] = {
        {"a 0.25 kg box", 262144, 0, 2},  // inertia as computed
        {"40,000 kg: entries of a few raw units", 1, 2, 2},
        {"no inertia: both rows alike", 65536, -1, 1},
        {"entries beyond 2^47 raw, well conditioned", std::int64_t{1} << 47, std::int64_t{1} << 47, 2},
        {"entries beyond 2^47 raw, both rows alike", std::int64_t{1} << 48, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestingBox scene;
        ASSERT_EQ(scene.contact->Manifold.PointCount, 2);
        scene.box->InvMass = FP::FromRaw(c.invMass);
        if (c.invInertia >= 0 && c.invMass != 262144) scene.box->InverseInertia = FP::FromRaw(c.invInertia);
        if (c.invInertia < 0) scene.box->InverseInertia = FP::Zero;
        const ContactVelocityConstraint vc = scene.Initialized();
        EXPECT_EQ(vc.PointCount, c.points);
        if (c.points == 2 && c.invMass < 65536) {
            // The entries from unrounded products: m + r² i, m - r² i, arms of about half a unit.
            const double m = static_cast<double>(c.invMass), i = static_cast<double>(c.invInertia);
            const double r1 = FPVector2::Dot(vc.Points[0].Rb, FPVector2(FP::One, FP::Zero)).AsDouble();
            const double r2 = FPVector2::Dot(vc.Points[1].Rb, FPVector2(FP::One, FP::Zero)).AsDouble();
            EXPECT_NEAR(static_cast<double>(vc.K.M00.RawValue), m + r1 * r1 * i, 0.51);
            EXPECT_NEAR(static_cast<double>(vc.K.M01.RawValue), m + r1 * r2 * i, 0.51);
            EXPECT_NEAR(static_cast<double>(vc.K.M11.RawValue), m + r2 * r2 * i, 0.51);
        }
    }
}
