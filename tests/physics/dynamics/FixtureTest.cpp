/*
 * Exercises fixtures through a real world: their creation, proxies in the broad phase, filtering
 * and disposal. Bodies and fixtures come from the shared builders, and the tests then read back
 * fixture state, the broad phase's records or the contact list. Several tests depend on order: a
 * sleep state, a flag or the broad phase's move buffer is set first, so that what is seen
 * afterwards comes from the call under test. The last part runs the default contact filter over a
 * table of group, category and mask values.
 */
#include <gtest/gtest.h>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/DefaultContactFilter.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

// GoogleTest builds a new instance for each TEST_F, so bodies, proxies and contacts never carry
// over from one test to the next.
struct FixtureTest : ::testing::Test {
    World world;
};

TEST(FixtureDefTest, DefaultsReadTheDocumentedValues) {
    const FixtureDef def;
    // Raw values have 16 fractional bits: 13107 / 65536 is just under 0.2, and 65536 is exactly 1.
    EXPECT_EQ(def.Friction(), Raw(13107));
    EXPECT_EQ(def.Restitution, FP::Zero);
    EXPECT_EQ(def.RestitutionThreshold(), Raw(65536));
    EXPECT_EQ(def.Density, FP::Zero);
    EXPECT_EQ(def.Filter.CategoryBits(), 0x0001);
    EXPECT_EQ(def.Filter.MaskBits(), 0xFFFF);
    EXPECT_EQ(def.Filter.GroupIndex, 0);
    EXPECT_FALSE(def.IsSensor);

    // Zero must read back as zero. It is a meaningful setting (collide with nothing), so it must
    // not be taken for "not set" and replaced by the defaults 0x0001 and 0xFFFF.
    Filter explicitZero;
    explicitZero.SetCategoryBits(0);
    explicitZero.SetMaskBits(0);
    EXPECT_EQ(explicitZero.CategoryBits(), 0);
    EXPECT_EQ(explicitZero.MaskBits(), 0);
}

TEST_F(FixtureTest, CreateCopiesTheMaterialAndClonesTheShape) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    CircleShape circle = Circle(FP(2));
    FixtureDef def;
    def.Shape = &circle;
    def.SetFriction(FP(3));
    def.Restitution = FP::Half;
    def.SetRestitutionThreshold(FP(4));
    def.Density = FP(1);
    // Only the address matters: it shows that the pointer is passed through as given.
    int tag = 0;
    def.UserData = &tag;
    Fixture* fixture = body->CreateFixture(def);
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->Friction(), FP(3));
    EXPECT_EQ(fixture->Restitution, FP::Half);
    EXPECT_EQ(fixture->RestitutionThreshold, FP(4));
    EXPECT_EQ(fixture->Density(), FP(1));
    EXPECT_EQ(fixture->UserData, &tag);
    EXPECT_EQ(fixture->Body(), body);
    EXPECT_EQ(fixture->ShapeType(), ShapeType::Circle);
    // A different address alone would not prove a deep copy, so the original's radius is changed
    // to 9 afterwards and the fixture must still report 2.
    EXPECT_NE(fixture->Shape(), &circle);
    circle.Radius = FP(9);
    EXPECT_EQ(fixture->Shape()->Radius, FP(2));
}

// The mixed friction is the square root of the two frictions' product: one
// negative friction made it the root of a negative number, and Step raised
// when the fixture met another. A contact's negative friction pushed a
// sliding body on instead of holding it back.
TEST_F(FixtureTest, ANegativeFrictionIsRefusedWhereItIsGiven) {
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Edge(V(-5, 0), V(5, 0)));
    Body* body = MakeBody(world, BodyType::DynamicBody, V(0, 1));
    const CircleShape circle = Circle(FP::Half);
    FixtureDef def;
    def.Shape = &circle;
    def.Density = FP::One;
    // The smallest negative value, one raw unit below zero. The definition's setter accepts it;
    // the refusal comes from CreateFixture, which must leave the body without a fixture.
    def.SetFriction(-FP::FromRaw(1));
    EXPECT_THROW(body->CreateFixture(def), corelib::ArgumentOutOfRangeException);
    EXPECT_TRUE(body->FixtureList().empty());
    // About one second (60 × 1092 / 65536). Stepping after the refused creation must not raise.
    for (int i = 0; i < 60; ++i) world.Step(FP::FromRaw(1092), 8, 3);

    def.SetFriction(FP::Zero);
    Fixture* fixture = body->CreateFixture(def);
    ASSERT_NE(fixture, nullptr);
    body->SetIsAwake(true);  // massless, it fell asleep in the air
    EXPECT_THROW(fixture->SetFriction(-FP::Half), corelib::ArgumentOutOfRangeException);
    // The refused call keeps the earlier value instead of clamping or storing the new one.
    EXPECT_EQ(fixture->Friction(), FP::Zero);
    // The circle's lowest point starts half a unit above the edge, so this second of falling
    // brings the two into contact for the checks below.
    for (int i = 0; i < 60; ++i) world.Step(FP::FromRaw(1092), 8, 3);
    Contact* contact = FirstContact(world);
    ASSERT_TRUE(contact != nullptr && contact->IsTouching());
    EXPECT_THROW(contact->SetFriction(-FP::Half), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(contact->GetFriction(), FP::Zero);
    fixture->SetFriction(FP(1000000));  // any other value is kept as given
    EXPECT_EQ(fixture->Friction(), FP(1000000));
}

TEST_F(FixtureTest, ADefinitionWithoutShapeFailsBeforeAnythingIsMade) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    // Cleared first, so that the last check can tell whether a failed creation raised the flag
    // again.
    world.HasNewContacts = false;
    EXPECT_THROW(body->CreateFixture(FixtureDef{}), corelib::NullReferenceException);
    EXPECT_THROW(body->CreateFixture(nullptr, FP(1)), corelib::NullReferenceException);
    EXPECT_TRUE(body->FixtureList().empty());
    EXPECT_FALSE(world.HasNewContacts);
}

TEST_F(FixtureTest, ProxyPerShapeChild) {
    Body* body = MakeBody(world, BodyType::StaticBody);
    // Vertices at x = -3 to 3 make 6 edges, and each edge is a child with its own proxy.
    const ChainShape chain = Chain(3);  // 7 vertices
    const CircleShape circle = Circle(FP(1));
    const PolygonShape box = Box(FP(1), FP(1));
    const EdgeShape edge = Edge(V(0, 0), V(1, 0));
    EXPECT_EQ(Attach(body, chain)->ProxyCount(), 6);
    EXPECT_EQ(Attach(body, circle)->ProxyCount(), 1);
    EXPECT_EQ(Attach(body, box)->ProxyCount(), 1);
    EXPECT_EQ(Attach(body, edge)->ProxyCount(), 1);
    // The chain was attached first, so it is at index 0.
    Fixture* f = body->FixtureList()[0].get();
    for (int i = 0; i < 6; ++i) {
        const FixtureProxy& proxy = f->Proxies()[static_cast<std::size_t>(i)];
        EXPECT_EQ(proxy.ChildIndex, i);
        EXPECT_EQ(proxy.Fixture, f);
        // The broad phase holds the address of the fixture's own record, so the proxy array must
        // not be reallocated while its proxies are live.
        EXPECT_EQ(world.ContactManager()->BroadPhase()->GetUserData(proxy.ProxyId), &proxy);
    }
}

TEST_F(FixtureTest, GetAABBBounds) {
    BodyDef def;
    // On a disabled body the fixture has room for its one child but no live proxy, which is why
    // index 0 answers while 1 and -1 raise.
    def.SetEnabled(false);
    Body* body = world.CreateBody(def);
    const CircleShape circle = Circle(FP(1));
    Fixture* fixture = Attach(body, circle);
    // Below the array length but not live: the stored (zero) box.
    EXPECT_EQ(fixture->GetAABB(0), AABB());
    EXPECT_THROW(fixture->GetAABB(1), corelib::IndexOutOfRangeException);
    EXPECT_THROW(fixture->GetAABB(-1), corelib::IndexOutOfRangeException);
    // Enabling creates the proxy, and the stored box becomes that of a unit circle at the origin.
    body->SetIsEnabled(true);
    EXPECT_EQ(fixture->GetAABB(0), AABB(V(-1, -1), V(1, 1)));
}

TEST_F(FixtureTest, SynchronizeWithEqualTransformsGivesTheCurrentBox) {
    Body* body = MakeBody(world, BodyType::DynamicBody, V(2, 0));
    const CircleShape circle = Circle(FP(1));
    Fixture* fixture = Attach(body, circle);
    Transform xf(V(3, 0), FP::Zero);
    // The box follows the transforms passed in, not the body's own: the body is still at x = 2,
    // yet the box spans 2 to 4 around x = 3.
    fixture->Synchronize(*world.ContactManager()->BroadPhase(), xf, xf);
    EXPECT_EQ(fixture->GetAABB(0), AABB(V(2, -1), V(4, 1)));
    Transform xf2(V(5, 0), FP::Zero);
    // With two transforms the box covers both ends of the motion: 2 to 4 at the start and 4 to 6
    // at the end give 2 to 6.
    fixture->Synchronize(*world.ContactManager()->BroadPhase(), xf, xf2);
    EXPECT_EQ(fixture->GetAABB(0), AABB(V(2, -1), V(6, 1)));
}

TEST_F(FixtureTest, SensorDefinitionWakesASleepingBodyButAnEqualValueDoesNot) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    body->SetIsAwake(false);
    Fixture* plain = Attach(body, circle);
    EXPECT_FALSE(body->IsAwake());
    // The value is already false, so the setter must return without waking the body.
    plain->SetIsSensor(false);
    EXPECT_FALSE(body->IsAwake());

    FixtureDef def;
    def.Shape = &circle;
    // Creation changes the flag from false to true, and it is that change that wakes the body.
    def.IsSensor = true;
    Fixture* sensor = body->CreateFixture(def);
    EXPECT_TRUE(sensor->IsSensor());
    EXPECT_TRUE(body->IsAwake());
}

TEST_F(FixtureTest, SettingTheFilterFlagsOwnContactsAndTouchesProxies) {
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Body* b = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    Fixture* a1 = Attach(a, circle);
    Fixture* a2 = Attach(a, circle);
    Fixture* b1 = Attach(b, circle);
    // Both fixtures of a get a contact with b1, so the loop below has one contact that must be
    // flagged and one, a2 with b1, that must not.
    MakePair(world, a1, 0, b1, 0);
    MakePair(world, a2, 0, b1, 0);
    world.ContactManager()->FindNewContacts();  // empties the move buffer

    a1->SetFilter(Filter{});
    int flagged = 0;
    for (auto* n = world.ContactManager()->ContactList().First(); n != nullptr; n = n->Next()) {
        const Contact* c = n->Value();
        const bool ofA1 = c->FixtureA == a1 || c->FixtureB == a1;
        EXPECT_EQ(EnumExtensions::HasSetFlag(c->Flags, Contact::ContactFlag::FilterFlag), ofA1);
        flagged += ofA1 ? 1 : 0;
    }
    EXPECT_EQ(flagged, 1);

    // The touched proxy is paired again: one call per partner it overlaps.
    struct Counter : IAddPairCallback {
        int pairs = 0;
        void AddPairCallback(void*, void*) override { ++pairs; }
    } counter;
    world.ContactManager()->BroadPhase()->UpdatePairs(counter);
    // The partners are a2 and b1. The broad phase compares boxes without regard to bodies, so a2
    // counts although it shares a1's body.
    EXPECT_EQ(counter.pairs, 2);
}

// A game's filter that opens a fixture to the others the first time it
// refuses a pair: the filter change made during the pair search must still
// have the refused pairs tested again, at the next step even when nothing moves.
TEST(FixtureFilterChange, MadeByTheContactFilterDuringThePairSearchIsTestedAtTheNextStep) {
    // Calls SetFilter from inside the pair search. The answer is worked out before the filter is
    // opened, so the first call still refuses.
    struct OpensOnRefusal final : IContactFilter {
        Fixture* opens = nullptr;
        int calls = 0;
        bool ShouldCollide(Fixture* a, Fixture* b) override {
            ++calls;
            const bool collide = DefaultContactFilter().ShouldCollide(a, b);
            if (!collide) {
                Filter open = opens->Filter();
                open.SetMaskBits(0xFFFF);
                opens->SetFilter(open);
            }
            return collide;
        }
    };
    // A zero time step is tried too: the repeated pair test must not depend on time passing.
    for (const FP dt : {Raw(1092), FP::Zero}) {
        SCOPED_TRACE(testing::Message() << "dt raw " << dt.RawValue);
        World world(FPVector2::Zero);
        OpensOnRefusal filter;
        world.SetContactFilter(&filter);
        const PolygonShape box = Box(FP(1), FP(1));
        Attach(MakeBody(world, BodyType::StaticBody), box);
        FixtureDef def;
        def.Shape = &box;
        def.Density = FP::One;
        def.Filter.SetMaskBits(0);
        // The boxes span x from -1 to 1 and from 0 to 2, so they overlap from the start, and
        // without gravity nothing moves them.
        filter.opens = MakeBody(world, BodyType::DynamicBody, V(1, 0))->CreateFixture(def);

        world.Step(dt, 8, 3);
        world.Step(dt, 8, 3);
        // The first step refuses and opens the filter, the second accepts. One call would mean
        // that the change was lost.
        EXPECT_EQ(filter.calls, 2);
        EXPECT_EQ(world.ContactCount(), 1);
    }
}

TEST_F(FixtureTest, DumpIsNotImplementedAndDisposeDropsProxiesAndBody) {
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    Fixture* fixture = Attach(body, circle);
    EXPECT_THROW(fixture->Dump(0), corelib::NotImplementedException);

    // Made directly rather than through the body, so the test owns it and can dispose of it
    // itself. The definition points at circle, which outlives the lambda.
    auto loose = Fixture::Create(body, [&] {
        FixtureDef def;
        def.Shape = &circle;
        return def;
    }());
    loose->Dispose();
    EXPECT_EQ(loose->Body(), nullptr);
    EXPECT_TRUE(loose->Proxies().empty());
    EXPECT_NE(loose->Shape(), nullptr);
    // Disposal keeps the shape but clears the body, and both calls need the body. GetAABB
    // therefore raises for the null body, not for the index.
    EXPECT_THROW(loose->TestPoint(V(0, 0)), corelib::NullReferenceException);
    EXPECT_THROW(loose->GetAABB(0), corelib::NullReferenceException);
}

// One row of the table: the filter values of two fixtures and the expected answer.
struct FilterCase {
    std::int16_t groupA;
    std::uint16_t categoryA;
    std::uint16_t maskA;
    std::int16_t groupB;
    std::uint16_t categoryB;
    std::uint16_t maskB;
    bool collide;
};

class DefaultFilterTable : public ::testing::TestWithParam<FilterCase> {};

// Both fixtures sit on one body, which this filter does not take into account. Each row is asked
// in both orders, because the answer must be symmetric.
TEST_P(DefaultFilterTable, DecidesByGroupThenCategoryAndMask) {
    const FilterCase& c = GetParam();
    World world;
    Body* body = MakeBody(world, BodyType::DynamicBody);
    const CircleShape circle = Circle(FP(1));
    Fixture* a = Attach(body, circle);
    Fixture* b = Attach(body, circle);
    Filter fa;
    fa.GroupIndex = c.groupA;
    fa.SetCategoryBits(c.categoryA);
    fa.SetMaskBits(c.maskA);
    Filter fb;
    fb.GroupIndex = c.groupB;
    fb.SetCategoryBits(c.categoryB);
    fb.SetMaskBits(c.maskB);
    a->SetFilter(fa);
    b->SetFilter(fb);
    DefaultContactFilter filter;
    EXPECT_EQ(filter.ShouldCollide(a, b), c.collide);
    EXPECT_EQ(filter.ShouldCollide(b, a), c.collide);
}

// An equal, nonzero group decides by its sign; otherwise each mask must contain the other's
// category. In the sixth row 0x0004 & 0x0004 and 0x0002 & 0x0002 are both nonzero, so the pair
// collides; in the seventh B's mask gives 0x0001 & 0x0002 = 0, so it does not. Cases are named by
// position, so inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultFilterTable,
    ::testing::Values(
        FilterCase{0, 0x0001, 0xFFFF, 0, 0x0001, 0xFFFF, true},    // defaults
        FilterCase{-3, 0x0001, 0xFFFF, -3, 0x0001, 0xFFFF, false}, // shared negative group wins over masks
        FilterCase{4, 0x0001, 0x0000, 4, 0x0002, 0x0000, true},    // shared positive group wins over masks
        FilterCase{4, 0x0001, 0xFFFF, 5, 0x0001, 0xFFFF, true},    // different groups: masks decide
        FilterCase{-3, 0x0001, 0xFFFF, 3, 0x0001, 0xFFFF, true},
        FilterCase{0, 0x0002, 0x0004, 0, 0x0004, 0x0002, true},    // each accepts the other
        FilterCase{0, 0x0002, 0x0004, 0, 0x0004, 0x0001, false},   // B refuses A's category
        FilterCase{0, 0x0002, 0x0001, 0, 0x0004, 0x0002, false},   // A refuses B's category
        FilterCase{0, 0x0000, 0xFFFF, 0, 0x0001, 0xFFFF, false},   // category 0 collides with nothing
        FilterCase{2, 0x0000, 0xFFFF, 2, 0x0000, 0xFFFF, true}),   // ...except through a positive group
    [](const ::testing::TestParamInfo<FilterCase>& param) { return "Case" + std::to_string(param.index); });

} // namespace
