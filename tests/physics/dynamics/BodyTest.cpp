/*
 * Checks that a physics body keeps its motion, mass, contacts and broad-phase proxies consistent
 * while callers change it. Most tests build bodies through a world, attach fixtures, call setters
 * or Apply operations, and read fields back with exact comparison, because the numbers are fixed
 * point. Fixtures determine the mass, and the mass determines the centre and inertia that impulses
 * and the sweep use, so the order of attaching, setting velocities and sleeping matters. Contacts
 * are planted between chosen fixtures, so that a change of type, enabled state or fixture can be
 * seen to remove them from the world and from both bodies.
 */
#include <gtest/gtest.h>

#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

// GoogleTest builds a new fixture object for each test, so bodies and contacts made in one test
// cannot leak into the next. The raw pointers the tests hold refer to objects of this world and
// must not outlive it.
struct BodyTest : ::testing::Test {
    World world;
};

TEST_F(BodyTest, ConstructionFollowsTheDefinition) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = V(3, 4);
    def.Angle = Raw(1000);
    def.Bullet = true;
    def.SetAllowSleep(false);
    def.LinearVelocity = V(1, 2);
    def.AngularVelocity = FP(3);
    def.SetGravityScale(FP(2));
    Body* body = world.CreateBody(def);
    ASSERT_NE(body, nullptr);

    // The flags are compared as a whole, so an unexpected extra flag fails as well as a lost one.
    // SetAllowSleep(false) shows up here as the absence of AutoSleep.
    EXPECT_EQ(body->Flags, BodyFlags::IsBullet | BodyFlags::IsAwake | BodyFlags::IsEnabled);
    EXPECT_EQ(body->Transform.Position, V(3, 4));
    EXPECT_EQ(body->Transform.Rotation, Rotation(Raw(1000)));
    // Without fixtures the local centre of mass is the body origin, so both ends of the sweep
    // start at the position. A start that differed from the end would describe a movement that has
    // not happened.
    EXPECT_EQ(body->Sweep.C0, V(3, 4));
    EXPECT_EQ(body->Sweep.C, V(3, 4));
    EXPECT_EQ(body->Sweep.A, Raw(1000));
    EXPECT_EQ(body->LinearVelocity, V(1, 2));
    EXPECT_EQ(body->GravityScale, FP(2));
    // No default mass, not even for a dynamic body.
    EXPECT_EQ(body->Mass(), FP::Zero);
    EXPECT_EQ(body->InvMass, FP::Zero);
    EXPECT_EQ(body->World(), &world);
}

// The static type is what keeps IsAwake out of the flags: the definition in the previous test
// leads to an awake dynamic body, while this one has to come out asleep with sleeping allowed.
TEST_F(BodyTest, DefaultDefinitionIsAnEnabledSleepAllowingStaticBodyThatIsNotAwake) {
    Body* body = world.CreateBody(BodyDef{});
    EXPECT_EQ(body->BodyType(), BodyType::StaticBody);
    EXPECT_EQ(body->Flags, BodyFlags::AutoSleep | BodyFlags::IsEnabled);
    EXPECT_EQ(body->GravityScale, FP::One);
}

// Waking depends on the square after fixed-point truncation to 16 fractional bits. 255 · 255 =
// 65025 is below 65536 and becomes zero, while 256 · 256 = 65536 leaves one raw unit. The velocity
// is stored either way, so a sleeping body can hold a tiny non-zero velocity.
TEST_F(BodyTest, VelocitySettersWakeOnlyWhenTheSquareIsPositive) {
    struct Case {
        std::int64_t raw;
        bool wakes;
    };
    for (const Case c : {Case{255, false}, Case{-255, false}, Case{256, true}, Case{-256, true}, Case{0, false}}) {
        Body* body = MakeBody(world, BodyType::DynamicBody);
        // A dynamic body starts awake, so it has to be put to sleep before the setter's effect can
        // show. The same is repeated before the linear half, because the angular setter may just
        // have woken it.
        body->SetIsAwake(false);
        body->SetAngularVelocity(Raw(c.raw));
        EXPECT_EQ(body->IsAwake(), c.wakes) << "angular " << c.raw;
        EXPECT_EQ(body->AngularVelocity, Raw(c.raw));

        body->SetIsAwake(false);
        // The halved second component shows that the squares are truncated one by one. For 255,
        // the sum 255² + 127² = 81154 would exceed 65536 if it were added first and would wake the
        // body, yet the case expects it to stay asleep.
        body->SetLinearVelocity({Raw(c.raw), Raw(c.raw / 2)});
        EXPECT_EQ(body->IsAwake(), c.wakes) << "linear " << c.raw;
        EXPECT_EQ(body->LinearVelocity, FPVector2(Raw(c.raw), Raw(c.raw / 2)));
    }
}

TEST_F(BodyTest, StaticBodiesIgnoreVelocitiesWakingAndApplies) {
    Body* body = MakeBody(world, BodyType::StaticBody);
    body->SetLinearVelocity(V(1, 1));
    body->SetAngularVelocity(FP(1));
    body->SetIsAwake(true);
    // The wake argument is true here, so the zero force below comes from the body type and not
    // from the body being asleep.
    body->ApplyForceToCenter(V(1, 0), true);
    EXPECT_EQ(body->LinearVelocity, FPVector2::Zero);
    EXPECT_EQ(body->AngularVelocity, FP::Zero);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->Force, FPVector2::Zero);
}

TEST_F(BodyTest, ApplyOperationsAccumulateOnlyOnAwakeDynamicBodies) {
    Body* kinematic = MakeBody(world, BodyType::KinematicBody);
    // A kinematic body can be awake and have a velocity, but it takes no part in forces. Passing
    // true for waking must not get around the type check.
    kinematic->ApplyForceToCenter(V(1, 0), true);
    kinematic->ApplyTorque(FP(1), true);
    EXPECT_EQ(kinematic->Force, FPVector2::Zero);
    EXPECT_EQ(kinematic->Torque, FP::Zero);

    Body* body = MakeBody(world, BodyType::DynamicBody, V(1, 1));
    body->SetIsAwake(false);
    // With waking declined, a sleeping body drops the force instead of storing it for later.
    // Otherwise the load would act by surprise at some later wake-up.
    body->ApplyForce(V(2, 0), V(1, 2), false);
    body->ApplyLinearImpulseToCenter(V(1, 0), false);
    EXPECT_EQ(body->Force, FPVector2::Zero);
    EXPECT_FALSE(body->IsAwake());

    // point - centre = (0, 1); torque = 0·0 − 1·2.
    body->ApplyForce(V(2, 0), V(1, 2), true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->Force, V(2, 0));
    EXPECT_EQ(body->Torque, FP(-2));

    // The centre stays at the body origin, so the inertia of 4 needs no shift and the inverses are
    // 1/2 and 1/4. That keeps the following impulse results easy to trace.
    MassData md{FP(2), FPVector2::Zero, FP(4)};
    body->SetMassData(md);
    body->ApplyLinearImpulse(V(0, 2), V(2, 1), true);  // arm (1, 0)
    // The impulse (0, 2) times the inverse mass 1/2 gives (0, 1). The arm (1, 0) crossed with the
    // impulse is 1·2 − 0·0 = 2, and times 1/4 that adds 0.5 to the angular velocity.
    EXPECT_EQ(body->LinearVelocity, V(0, 1));
    EXPECT_EQ(body->AngularVelocity, FP(2) * (FP::One / FP(4)));
    body->ApplyAngularImpulse(FP(4), true);
    // The angular impulse adds to the spin already there: 0.5 + 4 · 1/4 = 1.5. The expected value
    // repeats the fixed-point products instead of using a decimal, so rounding agrees exactly.
    EXPECT_EQ(body->AngularVelocity, FP(2) * (FP::One / FP(4)) + (FP::One / FP(4)) * FP(4));
}

// Putting a body to sleep discards velocities and pending force, so nothing old acts when it
// wakes. Code that needs the motion again has to save it before the call.
TEST_F(BodyTest, FalseAwakeStopsTheBodyAndTrueResetsTheSleepTime) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetLinearVelocity(V(1, 0));
    body->SetAngularVelocity(FP(1));
    body->ApplyForceToCenter(V(1, 0), true);
    body->SleepTime = FP(3);
    body->SetIsAwake(false);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->LinearVelocity, FPVector2::Zero);
    EXPECT_EQ(body->AngularVelocity, FP::Zero);
    EXPECT_EQ(body->Force, FPVector2::Zero);
    body->SleepTime = FP(3);
    body->SetIsAwake(true);
    // Written again between the two waking calls, so the zero read at the end can only come from
    // the second call, made on a body that was already awake.
    body->SleepTime = FP(2);
    body->SetIsAwake(true);  // already awake: the sleep time still resets
    EXPECT_EQ(body->SleepTime, FP::Zero);
}

TEST_F(BodyTest, SleepingAllowedFalseWakesTheBody) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetIsAwake(false);
    // Allowing sleep is a permission and leaves the state as it is. Forbidding it has to wake the
    // body, or a sleeping body would remain asleep although it may not sleep.
    body->SetIsSleepingAllowed(true);
    EXPECT_FALSE(body->IsAwake());
    body->SetIsSleepingAllowed(false);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_FALSE(body->IsSleepingAllowed());
}

// The circle weighs about 3.14 at x = 2 and the 2 by 2 box of density 2 weighs 8 at the origin, so
// the centre lies near x = 6.28 / 11.14 = 0.56. The larger box has density zero and must move
// neither mass nor centre.
TEST_F(BodyTest, MassOfMixedFixturesCombinesAboutTheCentreOfMass) {
    Body* body = MakeBody(world, BodyType::DynamicBody, V(10, 0));
    const CircleShape circle = Circle(FP::One, V(2, 0));
    const PolygonShape box = Box(FP::One, FP::One);
    const PolygonShape weightless = Box(FP(5), FP(5));
    Attach(body, circle, FP(1));
    Attach(body, box, FP(2));
    Attach(body, weightless, FP::Zero);

    MassData mc;
    MassData mb;
    circle.ComputeMass(mc, FP(1));
    box.ComputeMass(mb, FP(2));
    const FP mass = mc.Mass + mb.Mass;
    const FP invMass = FP::One / mass;
    const FPVector2 weighted(mc.Center.X * mc.Mass + mb.Center.X * mb.Mass, mc.Center.Y * mc.Mass + mb.Center.Y * mb.Mass);
    const FPVector2 center(invMass * weighted.X, invMass * weighted.Y);
    // ComputeMass gives inertia about the body origin. Subtracting mass times the squared centre
    // distance moves the sum to the centre of mass, here roughly 19.47 − 3.54 = 15.93.
    const FP inertia = (mc.RotationInertia + mb.RotationInertia) - FPVector2::Dot(center, center) * mass;

    EXPECT_EQ(body->Mass(), mass);
    EXPECT_EQ(body->InvMass, invMass);
    EXPECT_EQ(body->GetLocalCenter(), center);
    EXPECT_GT(center.X, FP::Zero);
    EXPECT_EQ(body->GetWorldCenter(), center + V(10, 0));
    // InverseInertia is kept about the centre of mass, whereas Inertia() adds the centre's share
    // back and reports about the origin. Mixing the two up gives wrong spin as soon as the centre
    // is off the origin.
    EXPECT_EQ(body->InverseInertia, FP::One / inertia);
    // Inertia reads about the body origin again.
    EXPECT_EQ(body->Inertia(), mc.RotationInertia + mb.RotationInertia);

    MassData read;
    body->GetMassData(read);
    EXPECT_EQ(read.Mass, mass);
    EXPECT_EQ(read.Center, center);
    EXPECT_EQ(read.RotationInertia, body->Inertia());
}

TEST_F(BodyTest, DensityZeroFixturesLeaveTheMassAtZero) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Fixture* f = Attach(body, circle, FP::Zero);
    EXPECT_EQ(body->Mass(), FP::Zero);
    EXPECT_EQ(body->InvMass, FP::Zero);
    // A density change takes effect at the next reset only.
    f->SetDensity(FP(1));
    EXPECT_EQ(body->Mass(), FP::Zero);
    body->ResetMassData();
    EXPECT_GT(body->Mass(), FP::Zero);
}

// Velocity is stored for the centre of mass, so when attaching a fixture moves that centre on a
// spinning body, the linear velocity has to change too. With w = 2 and d near (0, 3) the result is
// close to (−6, 0).
TEST_F(BodyTest, MovingTheCentreCarriesTheAngularVelocityIntoTheLinearOne) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetAngularVelocity(FP(2));
    const CircleShape circle = Circle(FP::One, V(0, 3));
    Attach(body, circle, FP(1));
    // The centre moved by d from the origin (about (0, 3) after the mass
    // quotient's rounding): the velocity gains Cross(w, d) = (−w·d.Y, w·d.X).
    const FPVector2 d = body->GetWorldCenter();
    // Makes sure the centre really moved. With d at zero the velocity comparison below would hold
    // without showing anything.
    EXPECT_GT(d.Y, FP(2));
    EXPECT_EQ(body->LinearVelocity, FPVector2((-FP(2)) * d.Y, FP(2) * d.X));
}

// The inertia passed in is about the body origin. A mass of zero is replaced by one, since a
// dynamic body given mass data needs a finite inverse mass to respond to impulses.
TEST_F(BodyTest, SetMassDataRules) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetMassData(MassData{FP::Zero, FPVector2::Zero, FP(1)});
    EXPECT_EQ(body->Mass(), FP::One);
    EXPECT_EQ(body->InvMass, FP::One);
    EXPECT_EQ(body->InverseInertia, FP::One);

    body->SetMassData(MassData{FP(2), V(1, 0), FP(6)});  // 6 − 1·2 about the centre
    EXPECT_EQ(body->InvMass, FP::One / FP(2));
    EXPECT_EQ(body->InverseInertia, FP::One / FP(4));
    EXPECT_EQ(body->GetLocalCenter(), V(1, 0));
    EXPECT_EQ(body->Inertia(), FP(6));

    // An inertia below the centre's share would invert to a negative value.
    body->SetMassData(MassData{FP(2), V(2, 0), FP(1)});
    // Here the shift gives 1 − 2·4 = −7. The inverse becomes zero, so the body resists rotation
    // completely instead of spinning against the applied torque.
    EXPECT_EQ(body->InverseInertia, FP::Zero);
    EXPECT_GE(body->Inertia(), FP::Zero);

    body->SetIsFixedRotation(true);
    body->SetMassData(MassData{FP(2), FPVector2::Zero, FP(6)});
    EXPECT_EQ(body->InverseInertia, FP::Zero);

    // Mass data applies to dynamic bodies. On a kinematic one the call leaves the mass at zero and
    // reports no error.
    Body* kinematic = MakeBody(world, BodyType::KinematicBody);
    kinematic->SetMassData(MassData{FP(2), FPVector2::Zero, FP(6)});
    EXPECT_EQ(kinematic->Mass(), FP::Zero);
}

// The early return compares the requested value with the current one only in the fixed direction.
// Asking for false on a body that is not fixed therefore still runs the whole reset, including the
// loss of its angular velocity.
TEST_F(BodyTest, FixedRotationSetterAlwaysResetsExceptWhenAlreadyFixed) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Attach(body, circle, FP(1));
    const FP inverseInertia = body->InverseInertia;
    ASSERT_GT(inverseInertia, FP::Zero);

    body->AngularVelocity = FP(5);
    body->SetIsFixedRotation(false);  // not fixed yet: still stops the rotation
    EXPECT_EQ(body->AngularVelocity, FP::Zero);

    body->SetIsFixedRotation(true);
    EXPECT_EQ(body->InverseInertia, FP::Zero);
    body->AngularVelocity = FP(5);
    body->SetIsFixedRotation(true);  // already fixed: nothing
    EXPECT_EQ(body->AngularVelocity, FP(5));

    body->SetIsFixedRotation(false);
    // Releasing the rotation recomputes the mass data from the attached fixtures, which is why
    // exactly the earlier inverse inertia returns without having been saved.
    EXPECT_EQ(body->InverseInertia, inverseInertia);
}

// The pair is planted by hand, so the type change alone has to remove it from the world's list and
// from the edge lists of both bodies. An edge left on b would point to a contact already gone.
TEST_F(BodyTest, ChangingToStaticStopsSleepsAndDestroysContacts) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody, V(1, 0));
    const CircleShape circle = Circle(FP::One);
    Fixture* fa = Attach(a, circle, FP(1));
    Fixture* fb = Attach(b, circle, FP(1));
    MakePair(world, fa, 0, fb, 0);
    ASSERT_EQ(world.ContactCount(), 1);

    a->SetLinearVelocity(V(1, 0));
    a->SetBodyType(BodyType::StaticBody);
    EXPECT_EQ(a->LinearVelocity, FPVector2::Zero);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_EQ(a->Mass(), FP::Zero);
    EXPECT_EQ(world.ContactCount(), 0);
    EXPECT_EQ(a->ContactEdges.Count(), 0);
    EXPECT_EQ(b->ContactEdges.Count(), 0);

    // The fixtures survived the static phase, so returning to dynamic rebuilds the mass from them
    // and wakes the body. The destroyed contact is not checked for here.
    a->SetBodyType(BodyType::DynamicBody);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_GT(a->Mass(), FP::Zero);
}

// Setting the type a body already has must return before the contact teardown, or a harmless
// repeated call would drop existing contacts.
TEST_F(BodyTest, SettingTheCurrentTypeDestroysNothing) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody, V(1, 0));
    const CircleShape circle = Circle(FP::One);
    MakePair(world, Attach(a, circle, FP(1)), 0, Attach(b, circle, FP(1)), 0);
    a->SetBodyType(BodyType::DynamicBody);
    EXPECT_EQ(world.ContactCount(), 1);
}

TEST_F(BodyTest, ShouldCollideNeedsADynamicBody) {
    struct Case {
        BodyType a;
        BodyType b;
        bool collide;
    };
    for (const Case c : {Case{BodyType::StaticBody, BodyType::StaticBody, false},
                         Case{BodyType::StaticBody, BodyType::KinematicBody, false},
                         Case{BodyType::KinematicBody, BodyType::KinematicBody, false},
                         Case{BodyType::StaticBody, BodyType::DynamicBody, true},
                         Case{BodyType::KinematicBody, BodyType::DynamicBody, true},
                         Case{BodyType::DynamicBody, BodyType::DynamicBody, true}}) {
        Body* a = MakeBody(world, c.a);
        Body* b = MakeBody(world, c.b);
        // Asked from both sides, because the answer must not depend on which body of the pair
        // happens to be the caller.
        EXPECT_EQ(a->ShouldCollide(b), c.collide);
        EXPECT_EQ(b->ShouldCollide(a), c.collide);
    }
}

TEST_F(BodyTest, FixturesKeepCreationOrderWhenOneIsDestroyed) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Fixture* f1 = Attach(body, circle, FP(1));
    Fixture* f2 = Attach(body, circle, FP(1));
    Fixture* f3 = Attach(body, circle, FP(1));
    const FP threeMasses = body->Mass();
    // Removing the middle fixture shows that the later ones move up without being reordered. It
    // also recomputes the mass and gives back one proxy, leaving 3 − 1 = 2 in the broad phase.
    body->DestroyFixture(f2);
    ASSERT_EQ(body->FixtureList().size(), 2u);
    EXPECT_EQ(body->FixtureList()[0].get(), f1);
    EXPECT_EQ(body->FixtureList()[1].get(), f3);
    EXPECT_LT(body->Mass(), threeMasses);
    EXPECT_EQ(world.ContactManager()->BroadPhase()->GetProxyCount(), 2);
    body->DestroyFixture(nullptr);
    EXPECT_EQ(body->FixtureList().size(), 2u);
}

TEST_F(BodyTest, DestroyingAFixtureOfAnotherBodyIsRefused) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Fixture* fb = Attach(b, circle, FP(1));
    // Ownership is checked before anything is torn down, so after the exception the fixture still
    // belongs to b and is still listed there.
    EXPECT_THROW(a->DestroyFixture(fb), corelib::ArgumentException);
    EXPECT_EQ(b->FixtureList().size(), 1u);
    EXPECT_EQ(fb->Body(), b);
}

TEST_F(BodyTest, DestroyingAFixtureDestroysOnlyItsContacts) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Fixture* a1 = Attach(a, circle, FP(1));
    Fixture* a2 = Attach(a, circle, FP(1));
    Fixture* b1 = Attach(b, circle, FP(1));
    MakePair(world, a1, 0, b1, 0);
    MakePair(world, a2, 0, b1, 0);
    ASSERT_EQ(world.ContactCount(), 2);
    a->DestroyFixture(a1);
    ASSERT_EQ(world.ContactCount(), 1);
    const Contact* left = FirstContact(world);
    // The contact may store its fixtures in either order, so both sides are searched for the
    // surviving fixture.
    EXPECT_TRUE(left->FixtureA == a2 || left->FixtureB == a2);
}

// A disabled body accepts fixtures but keeps them out of the broad phase. Enabling creates one
// proxy for each shape child, four for this chain, and disabling removes them again.
TEST_F(BodyTest, DisabledBodyGetsProxiesWhenEnabled) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.SetEnabled(false);
    Body* body = world.CreateBody(def);
    const ChainShape chain = Chain(2);  // 5 vertices, 4 children
    Fixture* fixture = Attach(body, chain);
    EXPECT_EQ(fixture->ProxyCount(), 0);
    EXPECT_EQ(world.ContactManager()->BroadPhase()->GetProxyCount(), 0);

    // Cleared by hand, so the true read after enabling must come from that call. Without the mark,
    // the new proxies could go unpaired.
    world.HasNewContacts = false;
    body->SetIsEnabled(true);
    EXPECT_EQ(fixture->ProxyCount(), 4);
    EXPECT_TRUE(world.HasNewContacts);
    EXPECT_EQ(world.ContactManager()->BroadPhase()->GetProxyCount(), 4);

    body->SetIsEnabled(false);
    EXPECT_EQ(fixture->ProxyCount(), 0);
    EXPECT_EQ(world.ContactManager()->BroadPhase()->GetProxyCount(), 0);
}

TEST_F(BodyTest, DisablingDestroysTheBodysContacts) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    MakePair(world, Attach(a, circle, FP(1)), 0, Attach(b, circle, FP(1)), 0);
    a->SetIsEnabled(false);
    EXPECT_EQ(world.ContactCount(), 0);
    EXPECT_EQ(b->ContactEdges.Count(), 0);
}

TEST_F(BodyTest, SetTransformMovesTheSweepWithoutWaking) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetMassData(MassData{FP(1), V(1, 0), FP(2)});
    body->SetIsAwake(false);
    world.HasNewContacts = false;
    // 102943 / 65536 is about 1.5708 radians, a quarter turn. It carries the local centre (1, 0)
    // to about (5, 6), so a rotation left out of the world centre would be noticed.
    const FP quarter = Raw(102943);
    body->SetTransform(V(5, 5), quarter);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_TRUE(world.HasNewContacts);
    EXPECT_EQ(body->GetPosition(), V(5, 5));
    EXPECT_EQ(body->GetAngle(), quarter);
    // Both ends of the sweep are set to the new pose. Keeping the old start would make the jump
    // look like motion during the step.
    EXPECT_EQ(body->Sweep.A0, quarter);
    EXPECT_EQ(body->GetWorldCenter(), MathUtils::Mul(body->Transform, V(1, 0)));
    EXPECT_EQ(body->Sweep.C0, body->Sweep.C);
}

TEST_F(BodyTest, PointAndVectorTransformsRoundTrip) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->SetTransform(V(1, 2), FP::Zero);
    // Points take the body position into account, 1 + 1 = 2 in x, while vectors are only rotated
    // and so stay unchanged at angle zero.
    EXPECT_EQ(body->GetWorldPoint(V(1, 0)), V(2, 2));
    EXPECT_EQ(body->GetLocalPoint(V(2, 2)), V(1, 0));
    EXPECT_EQ(body->GetWorldVector(V(1, 0)), V(1, 0));
    EXPECT_EQ(body->GetLocalVector(V(0, 1)), V(0, 1));
    body->SetAngularVelocity(FP(2));
    body->SetLinearVelocity(V(1, 0));
    // v + Cross(w, p − c) with p − c = (0, 1): (1 − 2, 0).
    EXPECT_EQ(body->GetLinearVelocityFromWorldPoint(V(1, 3)), V(-1, 0));
    EXPECT_EQ(body->GetLinearVelocityFromLocalPoint(V(0, 1)), V(-1, 0));
}

TEST_F(BodyTest, LockedWorldRefusesChangesButNotWaking) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Fixture* fixture = Attach(body, circle, FP(1));
    const FP mass = body->Mass();
    {
        // The lock ends with the inner block, so the checks below read the state after unlocking
        // and would also reveal a change that had merely been postponed.
        WorldLock lock(world);
        EXPECT_EQ(world.CreateBody(BodyDef{}), nullptr);
        EXPECT_FALSE(world.DestroyBody(body));
        EXPECT_EQ(Attach(body, circle, FP(1)), nullptr);
        body->DestroyFixture(fixture);
        body->SetTransform(V(9, 9), FP::Zero);
        body->SetBodyType(BodyType::StaticBody);
        body->SetMassData(MassData{FP(7), FPVector2::Zero, FP(1)});
        body->SetIsEnabled(false);
        body->SetIsAwake(false);
        body->SetIsAwake(true);
    }
    EXPECT_EQ(body->FixtureList().size(), 1u);
    EXPECT_EQ(body->GetPosition(), FPVector2::Zero);
    EXPECT_EQ(body->BodyType(), BodyType::DynamicBody);
    EXPECT_EQ(body->Mass(), mass);
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_TRUE(body->IsAwake());
}

TEST_F(BodyTest, AdvanceMovesToTheSweepFraction) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    body->Sweep.C0 = V(0, 0);
    body->Sweep.C = V(2, 0);
    body->Sweep.A0 = FP::Zero;
    body->Sweep.A = FP::Zero;
    // Halfway between 0 and 2 is 1. The start of the sweep moves there too and Alpha0 records the
    // fraction used, so a later advance continues from this point instead of repeating the first
    // half.
    body->Advance(FP::Half);
    EXPECT_EQ(body->Sweep.C, V(1, 0));
    EXPECT_EQ(body->Sweep.C0, V(1, 0));
    EXPECT_EQ(body->Sweep.Alpha0, FP::Half);
    EXPECT_EQ(body->Transform.Position, V(1, 0));
}

// Disposal belongs to the world or the body that lists the object. A direct call throws before it
// changes anything, which the intact world pointer, fixture list and proxy confirm.
TEST_F(BodyTest, OnlyAnUnlistedBodyCanBeDisposed) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP::One);
    Attach(body, circle);
    EXPECT_THROW(body->Dispose(), corelib::InvalidOperationException);
    EXPECT_EQ(body->World(), &world);
    EXPECT_EQ(body->FixtureList().size(), 1u);
    EXPECT_THROW(body->FixtureList()[0]->Dispose(), corelib::InvalidOperationException);
    EXPECT_EQ(body->FixtureList()[0]->ProxyCount(), 1);
}

} // namespace

TEST(Body, DestroyingAFixtureAgainFromItsOwnEndContactDestroysItOnce) {
    // The listener asks for the fixture being destroyed; without the guard
    // the inner call freed the fixture under the outer one.
    struct AgainListener : IContactListener {
        Fixture* target = nullptr;
        int ends = 0;
        // The count goes up before the nested call, so a callback is recorded even if destroying
        // the fixture leads back into this method.
        void EndContact(Contact*) override { ++ends, target->Body()->DestroyFixture(target); }
        void BeginContact(Contact*) override {}
        void PreSolve(Contact*, const Manifold&) override {}
        void PostSolve(Contact*, const ContactImpulse&) override {}
    } listener;
    // Declared after the listener and therefore destroyed before it, so the pointer given to the
    // world stays valid for the world's whole life.
    World world;
    world.SetContactListener(&listener);
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Edge(V(-5, 0), V(5, 0)));
    Attach(ground, Edge(V(-5, 1), V(5, 1)));
    // The box spans y from 0 to 1 and meets one ground edge at the bottom and one at the top. Two
    // contacts mean that the nested call happens while another contact is still waiting to be
    // destroyed.
    Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::Half));
    listener.target = Attach(box, Box(FP::Half, FP::Half), FP::One);
    world.Step(FP::FromRaw(1092), 8, 3);
    ASSERT_EQ(box->ContactEdges.Count(), 2);
    box->DestroyFixture(listener.target);
    EXPECT_TRUE(box->FixtureList().empty());
    EXPECT_EQ(box->ContactEdges.Count(), 0);
    // One end report for each of the two contacts: the nested requests must neither repeat a
    // report nor swallow the second.
    EXPECT_EQ(listener.ends, 2);
}

TEST(Body, AHeavyBodysCentreOfMassIsWhereItsFixturesPutIt) {
    // A 40,000 kg body's inverse mass is one raw unit for 1.6: the centre of
    // mass taken as that times the moment was off by a third.
    World world;
    Body* body = MakeBody(world, BodyType::DynamicBody);
    PolygonShape block;
    FPVector2 offset(FP(3), FP(-2));
    // SetAsBox takes half extents, so the block is 2 by 2 and weighs 4 · 10000 = 40,000. Its
    // offset gives the squared distance 9 + 4 = 13 used for the inertia below.
    block.SetAsBox(FP::One, FP::One, offset, FP::Zero);
    Attach(body, block, FP(10000));
    EXPECT_NEAR(body->GetLocalCenter().X.AsDouble(), 3, 1e-3);
    EXPECT_NEAR(body->GetLocalCenter().Y.AsDouble(), -2, 1e-3);
    // About the centre of mass: 40,000 · 8 / 12.
    EXPECT_NEAR(body->Inertia().AsDouble() - 40000 * 13, 40000.0 * 8 / 12, 30);
}
