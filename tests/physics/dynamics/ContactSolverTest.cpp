#include <gtest/gtest.h>

#include <array>

#include "physics/collision/AABB.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/ContactSolver.h"
#include "physics/dynamics/PositionSolverManifold.h"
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

// One position correction moves a body resting on a static edge by the
// Baumgarte fraction of its overlap past the slop, however light the body:
// the impulse is a fraction of a raw unit for a body this light, and rounded
// to whole raw units it moved nothing (or, for a corner, turned the body in
// steps of its inverse inertia times the arm).
TEST(ContactSolver, PositionCorrectionMovesLightBodiesByTheBaumgarteFraction) {
    const CircleShape small = Circle(FP::FromDecimal(0.05));
    const CircleShape large = Circle(FP::Half);
    const PolygonShape tiny = Box(FP::FromDecimal(0.05), FP::FromDecimal(0.05));
    const PolygonShape box = Box(FP::FromDecimal(0.4), FP::FromDecimal(0.4));
    const struct {
        const char* name;
        const Shape* shape;
        FP density;
        FP angle;
    } cases[] = {{"circle of 0.008 kg", &small, FP::One, FP::Zero},
                 {"circle of 0.8 kg", &large, FP::One, FP::Zero},
                 {"circle of 78 kg", &large, FP(100), FP::Zero},
                 {"box of 0.01 kg on a corner", &tiny, FP::One, FP::FromDecimal(0.3)},
                 {"box of 0.64 kg on a corner", &box, FP::One, FP::FromDecimal(0.3)}};
    const EdgeShape ground = Edge(V(-5, 0), V(5, 0));
    for (const auto& c : cases) {
        for (const std::int64_t overlap : {30, 100, 1000}) {  // raw, past the slop
            SCOPED_TRACE(testing::Message() << c.name << ", " << overlap << " raw past the slop");
            World world;
            Body* a = MakeBody(world, BodyType::StaticBody);
            Body* b = MakeBody(world, BodyType::DynamicBody);
            Attach(a, ground);
            Attach(b, *c.shape, c.density);
            a->IslandIndex = 0;
            b->IslandIndex = 1;
            // The lowest point of b's skin (its box is grown by the skin)
            // that far below the top of the ground's.
            b->SetTransform(FPVector2::Zero, c.angle);
            AABB bounds;
            b->FixtureList().front()->Shape()->ComputeAABB(bounds, b->Transform, 0);
            const FP height = ground.Radius - bounds.LowerBound.Y - Settings::LinearSlop - Raw(overlap);
            b->SetTransform({FP::Zero, height}, c.angle);
            world.Step(FP::Zero, 8, 3);  // makes the contact
            Contact* contact = FirstContact(world);
            ASSERT_TRUE(contact->IsTouching());
            ASSERT_EQ(contact->Manifold.PointCount, 1);

            std::array<Position, 2> positions{Position{a->Sweep.C, a->Sweep.A}, Position{b->Sweep.C, b->Sweep.A}};
            std::array<Velocity, 2> velocities{};
            TimeStep step;
            step.Dt = FP::FromRaw(1092);
            Contact* contacts[] = {contact};
            ContactSolver solver;
            solver.Setup(ContactSolverDef(step, 1, contacts, positions, velocities));
            const auto separation = [&] {
                Transform xfB;
                xfB.Rotation.Set(positions[1].Angle);
                xfB.Position = positions[1].Center - MathUtils::Mul(xfB.Rotation, b->Sweep.LocalCenter);
                PositionSolverManifold psm;
                psm.Initialize(solver.PositionConstraints[0], a->Transform, xfB, 0);
                return psm.Separation;
            };
            const FP before = separation();
            ASSERT_NEAR(static_cast<double>(before.RawValue), -327.0 - static_cast<double>(overlap), 2);
            solver.SolvePositionConstraints();
            const FP after = separation();
            solver.Reset();
            // Baumgarte 0.2 of the overlap past the slop, within a raw unit and
            // the few percent by which a turn's arc departs from its tangent.
            const double expected = 0.2 * static_cast<double>(overlap);
            EXPECT_NEAR(static_cast<double>((after - before).RawValue), expected, 1.5 + 0.03 * expected);
        }
    }
}

// A light box turns by exactly the torque of the impulses its contact applies,
// in the warm start and in a velocity iteration: each torque r × P rounded
// to a raw unit before it was scaled turned this box in steps of about 30,000
// raw units of angular velocity (its inverse inertia is 60,000).
TEST(ContactSolver, ALightBoxTurnsByTheExactTorqueOfItsImpulses) {
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Edge(V(-5, 0), V(5, 0)));
    Body* box = MakeBody(world, BodyType::DynamicBody, {FP::FromDecimal(0.3), FP::FromDecimal(0.05)});
    Attach(box, Box(FP::FromDecimal(0.05), FP::FromDecimal(0.05)), FP::One);
    ground->IslandIndex = 0;
    box->IslandIndex = 1;
    world.Step(FP::Zero, 8, 3);  // makes the contact: the skins overlap
    Contact* contact = FirstContact(world);
    ASSERT_TRUE(contact->IsTouching());
    ASSERT_EQ(contact->Manifold.PointCount, 2);
    // Carried impulses of either sign and size, and a box that spins and slides.
    contact->Manifold.Points[0].NormalImpulse = Raw(37);
    contact->Manifold.Points[0].TangentImpulse = Raw(-11);
    contact->Manifold.Points[1].NormalImpulse = Raw(5);
    contact->Manifold.Points[1].TangentImpulse = Raw(23);

    std::array<Position, 2> positions{Position{ground->Sweep.C, ground->Sweep.A}, Position{box->Sweep.C, box->Sweep.A}};
    std::array<Velocity, 2> velocities{Velocity{}, Velocity{FPVector2(FP::FromDecimal(0.01), -FP::FromDecimal(0.2)),
                                                            FP::FromDecimal(0.7)}};
    TimeStep step;
    step.Dt = FP::FromRaw(1092);
    step.DtRatio = FP::One;
    step.WarmStarting = true;
    Contact* contacts[] = {contact};
    ContactSolver solver;
    solver.Setup(ContactSolverDef(step, 1, contacts, positions, velocities));
    solver.InitializeVelocityConstraints();
    const ContactVelocityConstraint& vc = solver.VelocityConstraints[0];
    ASSERT_EQ(vc.Normal, FPVector2(FP::Zero, FP::One));  // so that n and t times an impulse are exact

    // The box's turn for changes of the points' accumulated impulses.
    const auto turn = [&](const std::array<FP, 4>& change) {
        double torque = 0;  // raw units squared
        for (std::size_t j = 0; j < 2; ++j) {
            const FPVector2 rb = vc.Points[static_cast<int>(j)].Rb;
            const double px = static_cast<double>(change[2 * j + 1].RawValue);  // tangent (1, 0)
            const double py = static_cast<double>(change[2 * j].RawValue);      // normal (0, 1)
            torque += static_cast<double>(rb.X.RawValue) * py - static_cast<double>(rb.Y.RawValue) * px;
        }
        return torque * static_cast<double>(box->InverseInertia.RawValue) / 4294967296.0;
    };
    const auto impulses = [&] {
        return std::array<FP, 4>{vc.Points[0].NormalImpulse, vc.Points[0].TangentImpulse, vc.Points[1].NormalImpulse,
                                 vc.Points[1].TangentImpulse};
    };

    FP w = velocities[1].W;
    solver.WarmStart();
    EXPECT_NEAR(static_cast<double>((velocities[1].W - w).RawValue), turn(impulses()), 2) << "warm start";

    const std::array<FP, 4> carried = impulses();
    w = velocities[1].W;
    solver.SolveVelocityConstraints();
    std::array<FP, 4> change = impulses();
    for (std::size_t k = 0; k < 4; ++k) change[k] = change[k] - carried[k];
    ASSERT_NE(change, (std::array<FP, 4>{}));
    // Two friction rows and the block: a raw unit each at most.
    EXPECT_NEAR(static_cast<double>((velocities[1].W - w).RawValue), turn(change), 3) << "velocity iteration";
    solver.Reset();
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
        double density;  // of a 1 x 1 box
        bool fixedRotation;
        std::int64_t invMass, invInertia;  // raw, 0 as computed
        int points;
    };
    const Case cases[] = {
        {"a 1 kg box", 1, false, 0, 0, 2},
        {"40,000 kg: entries of a few raw units", 40000, false, 0, 0, 2},
        {"1,000,000 kg: entries below a raw unit", 1000000, false, 0, 0, 2},
        {"no inertia: both rows alike", 1, true, 0, 0, 1},
        {"a heavy body without inertia", 40000, true, 0, 0, 1},
        {"entries beyond 2^47 raw, well conditioned", 1, false, std::int64_t{1} << 47, std::int64_t{1} << 47, 2},
        {"entries beyond 2^47 raw, both rows alike", 1, true, std::int64_t{1} << 48, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestingBox scene;
        ASSERT_EQ(scene.contact->Manifold.PointCount, 2);
        scene.box->FixtureList().front()->SetDensity(FP::FromDecimal(c.density));
        scene.box->ResetMassData();
        scene.box->SetIsFixedRotation(c.fixedRotation);
        if (c.invMass != 0) scene.box->InvMass = FP::FromRaw(c.invMass);
        if (c.invInertia != 0) scene.box->InverseInertia = FP::FromRaw(c.invInertia);
        const ContactVelocityConstraint vc = scene.Initialized();
        EXPECT_EQ(vc.PointCount, c.points);
        if (c.points == 2 && c.density > 256) {
            // The entries from the exact inverses: m + r² i, m + r1 r2 i, arms of about half a unit.
            const double m = 65536 / scene.box->Mass().AsDouble();
            const double i = 65536 / scene.box->CentralInertia().AsDouble();
            const double r1 = vc.Points[0].Rb.X.AsDouble();
            const double r2 = vc.Points[1].Rb.X.AsDouble();
            EXPECT_NEAR(vc.K.M00.AsDouble() * 65536, m + r1 * r1 * i, 0.51);
            EXPECT_NEAR(vc.K.M01.AsDouble() * 65536, m + r1 * r2 * i, 0.51);
            EXPECT_NEAR(vc.K.M11.AsDouble() * 65536, m + r2 * r2 * i, 0.51);
            // Its inverse, the block's effective masses, to a millionth.
            const double k11 = m + r1 * r1 * i, k12 = m + r1 * r2 * i, k22 = m + r2 * r2 * i;
            const double det = (k11 * k22 - k12 * k12) / 65536;  // raw
            EXPECT_NEAR(vc.NormalMass.M00.AsDouble() / (k22 / det), 1, 1e-6);
            EXPECT_NEAR(vc.NormalMass.M01.AsDouble() / (-k12 / det), 1, 1e-6);
            EXPECT_NEAR(vc.NormalMass.M11.AsDouble() / (k11 / det), 1, 1e-6);
        }
    }
}
