/*
 * Checks the bookkeeping of a world through calls on its public surface, without ever running a
 * step. Contacts are made by hand with MakePair and updated by a direct call to Collide, so each
 * test controls exactly which callbacks have been recorded before the call under test. Listeners
 * and a destruction listener record what the world reports, and the counts, lists and flags show
 * what it keeps. The last test leaves the world aside and checks which solver records are copied
 * and which are views.
 */
#include <gtest/gtest.h>

#include "physics/collision/BroadPhase.h"
#include "physics/common/SolverData.h"
#include "physics/dynamics/IDestructionListener.h"
#include "physics/joints/JointDef.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

TEST(WorldTest, DefaultGravityAndEmptyLists) {
    World world;
    // The raw value is in 1/65536 units: -655360 / 65536 = -10 along Y.
    EXPECT_EQ(world.Gravity, FPVector2(FP::Zero, Raw(-655360)));
    EXPECT_EQ(world.BodyCount(), 0);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_FALSE(world.IsLocked());
    EXPECT_FALSE(world.HasNewContacts);
    EXPECT_NE(world.ContactManager()->ContactFilter(), nullptr);
}

TEST(WorldTest, BodiesAreListedNewestFirstAndFixturesRequestNewContacts) {
    World world;
    Body* first = MakeBody(world, BodyType::DynamicBody);
    Body* second = MakeBody(world, BodyType::DynamicBody);
    EXPECT_EQ(world.BodyList().First()->Value(), second);
    EXPECT_EQ(world.BodyList().First()->Next()->Value(), first);
    const CircleShape circle = Circle(FP(1));
    Attach(first, circle);
    EXPECT_TRUE(world.HasNewContacts);
}

// Keeps fixture pointers in call order. They are compared by address after the body is destroyed,
// so they must not be dereferenced.
struct Goodbyes : IDestructionListener {
    std::vector<Fixture*> fixtures;
    void SayGoodbye(joints::Joint*) override {}
    void SayGoodbye(Fixture* fixture) override { fixtures.push_back(fixture); }
};

TEST(WorldTest, DestroyBodyEndsContactsThenSaysGoodbyeToFixturesInOrder) {
    World world;
    RecordingListener listener;
    Goodbyes goodbyes;
    world.SetContactListener(&listener);
    world.SetDestructionListener(&goodbyes);
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    Fixture* a1 = Attach(a, circle, FP(1));
    Fixture* a2 = Attach(a, circle, FP(1));
    Fixture* b1 = Attach(b, circle, FP(1));
    MakePair(world, a1, 0, b1, 0);
    MakePair(world, a2, 0, b1, 0);
    world.ContactManager()->Collide();
    // Drops the calls Collide made, so that what is recorded from here on comes from DestroyBody
    // alone.
    listener.Calls.clear();
    // Put to sleep first, so that finding it awake afterwards shows that losing its contacts woke
    // it.
    b->SetIsAwake(false);

    EXPECT_TRUE(world.DestroyBody(a));
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"end", "end"}));
    EXPECT_EQ(goodbyes.fixtures, (std::vector<Fixture*>{a1, a2}));
    EXPECT_EQ(world.BodyCount(), 1);
    EXPECT_EQ(world.ContactCount(), 0);
    EXPECT_EQ(b->ContactEdges.Count(), 0);
    EXPECT_TRUE(b->IsAwake());
    // Three fixtures gave three proxies; the two of the destroyed body are gone and the one on b
    // stays.
    EXPECT_EQ(world.ContactManager()->BroadPhase()->GetProxyCount(), 1);
}

TEST(WorldTest, BadBodiesAreRefused) {
    World world;
    World other;
    Body* foreign = MakeBody(other, BodyType::DynamicBody);
    EXPECT_THROW(world.DestroyBody(nullptr), corelib::ArgumentNullException);
    EXPECT_THROW(world.DestroyBody(foreign), corelib::ArgumentException);
    EXPECT_EQ(other.BodyCount(), 1);
}

TEST(WorldTest, JointCreationRaisesForEveryDefinitionAndLinksNothing) {
    World world;
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    joints::JointDef def;
    def.BodyA = a;
    def.BodyB = b;
    EXPECT_THROW(world.CreateJoint(&def), corelib::ArgumentOutOfRangeException);
    EXPECT_THROW(world.CreateJoint(nullptr), corelib::ArgumentOutOfRangeException);
    // The definition with both bodies set raised the out-of-range exception; a missing body raises
    // a different one, so the bodies are checked before that refusal.
    def.BodyB = nullptr;
    EXPECT_THROW(world.CreateJoint(&def), corelib::ArgumentNullException);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_EQ(a->JointEdges.Count(), 0);
    {
        WorldLock lock(world);
        // This definition still lacks BodyB and raised just above, so a null result shows that the
        // lock is tested before the definition is looked at.
        EXPECT_EQ(world.CreateJoint(&def), nullptr);
    }
}

TEST(WorldTest, DisposeRunsOnceAndFreesEverything) {
    World world;
    RecordingListener listener;
    world.SetContactListener(&listener);
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    MakePair(world, Attach(a, circle, FP(1)), 0, Attach(b, circle, FP(1)), 0);
    world.ContactManager()->Collide();
    listener.Calls.clear();

    world.Dispose();
    // A second call must do nothing, although the contact manager is already null.
    world.Dispose();
    EXPECT_EQ(world.BodyCount(), 0);
    EXPECT_EQ(world.ContactManager(), nullptr);
    // The contact is dropped silently: unlike DestroyBody, Dispose reports no end call.
    EXPECT_TRUE(listener.Calls.empty());
    EXPECT_THROW(world.CreateBody(BodyDef{}), corelib::NullReferenceException);
}

TEST(SolverRecordsTest, ZeroInitialisedTimeStepAndSolverDataViews) {
    const TimeStep step{};
    EXPECT_EQ(step.Dt, FP::Zero);
    EXPECT_EQ(step.InvDt, FP::Zero);
    EXPECT_EQ(step.DtRatio, FP::Zero);
    EXPECT_FALSE(step.WarmStarting);

    TimeStep given;
    given.Dt = FP::Half;
    given.VelocityIterations = 8;
    Position positions[2]{};
    Velocity velocities[2]{};
    SolverData data(given, positions, velocities);
    // Changed after construction on purpose, to tell a copied step from a referenced one.
    given.Dt = FP::One;
    EXPECT_EQ(data.Step.Dt, FP::Half);  // a copy of the step
    data.Velocities[1].W = FP(3);       // a view of the island's arrays
    EXPECT_EQ(velocities[1].W, FP(3));
    EXPECT_EQ(data.Positions.size(), 2u);
}

} // namespace
