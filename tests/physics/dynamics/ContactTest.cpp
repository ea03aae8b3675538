/*
 * Follows contacts from creation through update to reuse. A planted fixture pair passes the
 * manager's checks, gets the contact class registered for its two shape types, and is linked into
 * the world's list and both bodies' edge lists. Collide then refilters, evaluates or destroys
 * contacts and calls the listener, and destroyed contacts go back to pools kept per thread. Tests
 * mostly call the manager directly instead of stepping the world, so bodies move only through
 * SetTransform and results depend on who is awake at the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <typeinfo>

#include "physics/dynamics/ChainAndCircleContact.h"
#include "physics/dynamics/ChainAndPolygonContact.h"
#include "physics/dynamics/CircleContact.h"
#include "physics/dynamics/ContactPool.h"
#include "physics/dynamics/EdgeAndCircleContact.h"
#include "physics/dynamics/EdgeAndPolygonContact.h"
#include "physics/dynamics/PolygonAndCircleContact.h"
#include "physics/dynamics/PolygonContact.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

enum class Kind { Circle, Edge, Polygon, Chain };

// Holds one shape of each kind, so a table can name shapes by Kind. Of returns references to
// members, which are valid only while the set exists.
struct ShapeSet {
    CircleShape circle = Circle(FP(1));
    EdgeShape edge = Edge(V(-1, 0), V(1, 0));
    PolygonShape box = Box(FP(1), FP(1));
    ChainShape chain = Chain(3);

    const Shape& Of(Kind kind) const {
        switch (kind) {
            case Kind::Circle: return circle;
            case Kind::Edge: return edge;
            case Kind::Polygon: return box;
            case Kind::Chain: return chain;
        }
        // Reached only for a value outside the enumeration. It gives the function a result on
        // every path.
        return circle;
    }
};

struct PairCase {
    Kind first;
    Kind second;
    // A pointer, because type_info objects cannot be copied. The objects that typeid refers to
    // live until the program ends, so the table can hold their addresses.
    const std::type_info* contactClass;
    bool swapped;  // the contact's FixtureA is the second fixture
};

// One class serves both orders of a mixed pair. For circle and polygon the contact is a
// PolygonAndCircleContact whose FixtureA is the polygon, whichever was passed first, because its
// evaluation relies on that order.
TEST(ContactRegistryTest, EachShapePairMakesItsContactKindWithTheRegistryOrder) {
    const PairCase cases[] = {
        {Kind::Circle, Kind::Circle, &typeid(CircleContact), false},
        {Kind::Polygon, Kind::Circle, &typeid(PolygonAndCircleContact), false},
        {Kind::Circle, Kind::Polygon, &typeid(PolygonAndCircleContact), true},
        {Kind::Polygon, Kind::Polygon, &typeid(PolygonContact), false},
        {Kind::Edge, Kind::Circle, &typeid(EdgeAndCircleContact), false},
        {Kind::Circle, Kind::Edge, &typeid(EdgeAndCircleContact), true},
        {Kind::Edge, Kind::Polygon, &typeid(EdgeAndPolygonContact), false},
        {Kind::Polygon, Kind::Edge, &typeid(EdgeAndPolygonContact), true},
        {Kind::Chain, Kind::Circle, &typeid(ChainAndCircleContact), false},
        {Kind::Circle, Kind::Chain, &typeid(ChainAndCircleContact), true},
        {Kind::Chain, Kind::Polygon, &typeid(ChainAndPolygonContact), false},
        {Kind::Polygon, Kind::Chain, &typeid(ChainAndPolygonContact), true},
    };
    const ShapeSet shapes;
    for (const PairCase& c : cases) {
        // A new world for each case keeps the count at one and makes the first listed contact the
        // one just created.
        World world;
        Body* a = MakeBody(world, BodyType::DynamicBody);
        Body* b = MakeBody(world, BodyType::StaticBody);
        Fixture* fa = Attach(a, shapes.Of(c.first));
        Fixture* fb = Attach(b, shapes.Of(c.second));
        // Chains pair through their child 4; every other kind has child 0 only.
        const int childA = c.first == Kind::Chain ? 4 : 0;
        const int childB = c.second == Kind::Chain ? 4 : 0;
        MakePair(world, fa, childA, fb, childB);

        ASSERT_EQ(world.ContactCount(), 1);
        Contact* contact = FirstContact(world);
        // Contact has virtual methods, so typeid on the dereferenced pointer yields the class of
        // the actual object and not the base type.
        EXPECT_EQ(typeid(*contact), *c.contactClass);
        EXPECT_EQ(contact->FixtureA, c.swapped ? fb : fa);
        EXPECT_EQ(contact->FixtureB, c.swapped ? fa : fb);
        const bool chainKind = c.first == Kind::Chain || c.second == Kind::Chain;
        // The child index has to travel with its fixture. When the chain is passed second, its
        // child 4 still ends up in ChildIndexA, because the chain becomes side A.
        EXPECT_EQ(contact->ChildIndexA, chainKind ? 4 : 0);
        EXPECT_EQ(contact->ChildIndexB, 0);

        // Linked at the front of both bodies' lists, each edge naming the other body.
        Body* bodyA = contact->FixtureA->Body();
        Body* bodyB = contact->FixtureB->Body();
        EXPECT_EQ(bodyA->ContactEdges.First(), &contact->NodeA.Node);
        EXPECT_EQ(contact->NodeA.Other, bodyB);
        EXPECT_EQ(bodyB->ContactEdges.First(), &contact->NodeB.Node);
        EXPECT_EQ(contact->NodeB.Other, bodyA);
        EXPECT_EQ(contact->NodeA.Contact, contact);
        // A new contact is enabled but not touching. Touching is worked out by the first update,
        // so creation alone says nothing about the shapes' real overlap.
        EXPECT_TRUE(contact->IsEnabled());
        EXPECT_FALSE(contact->IsTouching());
        // The pair does not wake the bodies.
        EXPECT_FALSE(b->IsAwake());
    }
}

// Edges and chains have no thickness to collide with each other, so their pairs have no factory.
// Such a pair is dropped quietly, before anything is linked, since the broad phase may well
// propose it.
TEST(ContactRegistryTest, PairsWithoutAContactKindAreRefusedAndLinkNothing) {
    const ShapeSet shapes;
    const struct {
        Kind first;
        Kind second;
        const char* name;
    } cases[] = {
        {Kind::Edge, Kind::Edge, "Edge and Edge"},
        {Kind::Edge, Kind::Chain, "Edge and Chain"},
        {Kind::Chain, Kind::Edge, "Chain and Edge"},
        {Kind::Chain, Kind::Chain, "Chain and Chain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        Body* a = MakeBody(world, BodyType::DynamicBody);
        Body* b = MakeBody(world, BodyType::StaticBody);
        Fixture* fa = Attach(a, shapes.Of(c.first));
        Fixture* fb = Attach(b, shapes.Of(c.second));
        EXPECT_NO_THROW(MakePair(world, fa, 0, fb, 0));
        EXPECT_EQ(world.ContactCount(), 0);
        EXPECT_EQ(a->ContactEdges.Count(), 0);
        EXPECT_EQ(b->ContactEdges.Count(), 0);
    }
    EXPECT_EQ(ContactManager::GetRegister(ShapeType::Edge, ShapeType::Chain).Factory, nullptr);
    // Primary tells whether the fixtures already stand in the order the contact class expects.
    // Circle before chain is not primary, so that pair is swapped on creation.
    EXPECT_TRUE(ContactManager::GetRegister(ShapeType::Chain, ShapeType::Circle).Primary);
    EXPECT_FALSE(ContactManager::GetRegister(ShapeType::Circle, ShapeType::Chain).Primary);
}

// Two circles of radius 1 with centres 1 apart overlap, since the radii add up to 2. SetUp creates
// no contact, so a test decides itself when the pair is made.
struct ContactManagerTest : ::testing::Test {
    World world;
    CircleShape circle = Circle(FP(1));
    Body* a = nullptr;
    Body* b = nullptr;
    Fixture* fa = nullptr;
    Fixture* fb = nullptr;

    void SetUp() override {
        a = MakeBody(world, BodyType::DynamicBody);
        b = MakeBody(world, BodyType::DynamicBody, V(1, 0));
        fa = Attach(a, circle, FP(1));
        fb = Attach(b, circle, FP(1));
    }
};

TEST_F(ContactManagerTest, RefusesSameBodyDuplicatesInEitherOrderAndBodyRule) {
    Fixture* a2 = Attach(a, circle);
    // Fixtures on the same body cannot move against each other, so they get no contact although
    // they overlap completely.
    MakePair(world, fa, 0, a2, 0);
    EXPECT_EQ(world.ContactCount(), 0);

    MakePair(world, fa, 0, fb, 0);
    // The repeat and the swapped order name the same pair as the first call. Accepting either
    // would resolve one collision twice.
    MakePair(world, fa, 0, fb, 0);
    MakePair(world, fb, 0, fa, 0);
    EXPECT_EQ(world.ContactCount(), 1);

    Body* s1 = MakeBody(world, BodyType::StaticBody);
    Body* s2 = MakeBody(world, BodyType::KinematicBody);
    // Neither a static nor a kinematic body yields to a contact, so with no dynamic body in the
    // pair the count stays as it was.
    MakePair(world, Attach(s1, circle), 0, Attach(s2, circle), 0);
    EXPECT_EQ(world.ContactCount(), 1);
}

// A pair whose contact exists is refused in either order, whichever body has
// the longer edge list; another child of the same chain is a new pair.
TEST_F(ContactManagerTest, RefusesExistingChildPairsWhicheverBodyHasMoreEdges) {
    for (const bool longerOnChain : {false, true}) {
        SCOPED_TRACE(longerOnChain ? "chain body has more edges" : "circle body has more edges");
        World w;
        Body* ball = MakeBody(w, BodyType::DynamicBody);
        Body* ground = MakeBody(w, BodyType::StaticBody);
        Fixture* round = Attach(ball, circle, FP(1));
        const ChainShape chain = Chain(3);
        Fixture* line = Attach(ground, chain);
        Body* crowded = longerOnChain ? ground : ball;
        for (int i = 0; i < 3; ++i) {
            Fixture* other = Attach(MakeBody(w, BodyType::DynamicBody, V(3 * i, 5)), circle, FP(1));
            // Gives the chosen body three edges before the real test, so a search through the
            // shorter edge list has to work from both sides. These pairs use chain child 5,
            // leaving children 1 and 2 new.
            if (crowded == ground) MakePair(w, line, 5, other, 0); else MakePair(w, round, 0, other, 0);
        }
        const int before = w.ContactCount();
        MakePair(w, round, 0, line, 1);
        MakePair(w, round, 0, line, 1);
        MakePair(w, line, 1, round, 0);
        // Three requests name circle and chain child 1, in both orders, and only one contact is
        // added. Child 2 then counts as a separate pair.
        EXPECT_EQ(w.ContactCount(), before + 1);
        MakePair(w, line, 2, round, 0);
        MakePair(w, round, 0, line, 2);
        EXPECT_EQ(w.ContactCount(), before + 2);
    }
}

TEST_F(ContactManagerTest, FilterDecidesAndNullFilterLetsEverythingThrough) {
    Filter none;
    // A zero mask accepts no category, so the default filter refuses the pair. Removing the filter
    // means no check at all, and the same fixtures then collide despite that mask.
    none.SetMaskBits(0);
    fa->SetFilter(none);
    MakePair(world, fa, 0, fb, 0);
    EXPECT_EQ(world.ContactCount(), 0);
    world.SetContactFilter(nullptr);
    MakePair(world, fa, 0, fb, 0);
    EXPECT_EQ(world.ContactCount(), 1);
}

TEST_F(ContactManagerTest, FindNewContactsTurnsBroadPhasePairsIntoContacts) {
    world.ContactManager()->FindNewContacts();
    EXPECT_EQ(world.ContactCount(), 1);
    // The second search must not add the overlapping pair again, so calling it repeatedly leaves
    // the list unchanged.
    world.ContactManager()->FindNewContacts();
    EXPECT_EQ(world.ContactCount(), 1);
}

TEST_F(ContactManagerTest, ContactsAreListedNewestFirst) {
    Body* c = MakeBody(world, BodyType::DynamicBody);
    Fixture* fc = Attach(c, circle);
    MakePair(world, fa, 0, fb, 0);
    Contact* first = FirstContact(world);
    MakePair(world, fa, 0, fc, 0);
    Contact* second = FirstContact(world);
    EXPECT_NE(first, second);
    // New contacts go to the front, so the older one is second. The edge list of body a follows
    // the same rule, and FirstContact relies on it to return the latest contact.
    EXPECT_EQ(world.ContactManager()->ContactList().First()->Next()->Value(), first);
    EXPECT_EQ(a->ContactEdges.First()->Value()->Contact, second);
}

// Friction is the square root of the product, restitution the larger value and the threshold the
// smaller. In raw units 13107 · 52428 / 65536 = 10485, about 0.16, whose root is about 0.4.
TEST_F(ContactManagerTest, MaterialIsMixedWhenTheContactIsMade) {
    fa->Friction = Raw(13107);
    fb->Friction = Raw(52428);
    fa->Restitution = Raw(6553);
    fb->Restitution = FP::Half;
    fa->RestitutionThreshold = FP(1);
    fb->RestitutionThreshold = FP(2);
    MakePair(world, fa, 0, fb, 0);
    Contact* c = FirstContact(world);
    EXPECT_EQ(c->Friction, FPMath::Sqrt(Raw(10485)));
    EXPECT_EQ(c->Restitution, FP::Half);
    EXPECT_EQ(c->RestitutionThreshold, FP(1));

    // The contact keeps its own mixed copy, so changing a fixture has no effect on it until the
    // matching Reset call. Each property has its own reset.
    fa->Friction = FP(4);
    EXPECT_EQ(c->GetFriction(), FPMath::Sqrt(Raw(10485)));
    c->ResetFriction();
    EXPECT_EQ(c->GetFriction(), FPMath::Sqrt(FP(4) * Raw(52428)));
    fb->RestitutionThreshold = Raw(100);
    c->ResetRestitutionThreshold();
    EXPECT_EQ(c->GetRestitutionThreshold(), Raw(100));
    fa->Restitution = FP(2);
    c->ResetRestitution();
    EXPECT_EQ(c->GetRestitution(), FP(2));
}

TEST_F(ContactManagerTest, CallbackOrderBeginPreSolveEnd) {
    RecordingListener listener;
    world.SetContactListener(&listener);
    MakePair(world, fa, 0, fb, 0);
    Contact* c = FirstContact(world);

    a->SetIsAwake(false);
    b->SetIsAwake(false);
    // With both bodies asleep the contact is skipped entirely, so even an overlapping pair reports
    // no begin.
    world.ContactManager()->Collide();  // nobody awake: not updated
    EXPECT_TRUE(listener.Calls.empty());

    // One awake body is enough for the contact to be updated. Body b stays asleep until the touch
    // itself wakes it.
    a->SetIsAwake(true);
    world.ContactManager()->Collide();
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"begin", "presolve"}));
    EXPECT_TRUE(c->IsTouching());
    EXPECT_EQ(c->Manifold.PointCount, 1);
    EXPECT_TRUE(b->IsAwake());  // starting to touch wakes both

    b->SetIsAwake(false);
    world.ContactManager()->Collide();  // still touching: pre-solve only, nobody woken
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"begin", "presolve", "presolve"}));
    EXPECT_FALSE(b->IsAwake());

    // Apart by a hair: the fat boxes still overlap, the circles do not.
    b->SetTransform({FP(2) + Raw(1000), FP::Zero}, FP::Zero);
    world.ContactManager()->Collide();
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"begin", "presolve", "presolve", "end"}));
    EXPECT_FALSE(c->IsTouching());
    EXPECT_EQ(world.ContactCount(), 1);
    // One contact object ran through all four callbacks, so a listener may use its address as an
    // identity while the contact exists.
    for (Contact* seen : listener.Contacts) EXPECT_EQ(seen, c);
}

TEST_F(ContactManagerTest, DisabledInPreSolveUntilTheNextUpdate) {
    struct Disabling : RecordingListener {
        void PreSolve(Contact* c, const Manifold& m) override {
            // The base class records the call first, then the contact is switched off. This
            // affects the current update only.
            RecordingListener::PreSolve(c, m);
            c->SetEnabled(false);
        }
    } listener;
    world.SetContactListener(&listener);
    MakePair(world, fa, 0, fb, 0);
    Contact* c = FirstContact(world);
    world.ContactManager()->Collide();
    EXPECT_FALSE(c->IsEnabled());
    // The listener would disable the contact again on the next update. Without it, the update's
    // own re-enabling becomes visible.
    world.SetContactListener(nullptr);
    world.ContactManager()->Collide();
    EXPECT_TRUE(c->IsEnabled());
}

TEST_F(ContactManagerTest, SensorsReportBeginAndEndButNeverPreSolveOrWake) {
    RecordingListener listener;
    world.SetContactListener(&listener);
    // Set before the pair is made, so the first update already treats the contact as a sensor:
    // overlap is reported, but the manifold stays without points.
    fa->SetIsSensor(true);
    MakePair(world, fa, 0, fb, 0);
    Contact* c = FirstContact(world);
    b->SetIsAwake(false);
    world.ContactManager()->Collide();
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(c->IsTouching());
    EXPECT_EQ(c->Manifold.PointCount, 0);
    // Body b remains asleep although touching began, unlike the ordinary contact in the callback
    // test. Body a being awake is what gets the sensor updated.
    EXPECT_FALSE(b->IsAwake());

    b->SetTransform({FP(2) + Raw(1000), FP::Zero}, FP::Zero);
    world.ContactManager()->Collide();
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(b->IsAwake());
}

TEST_F(ContactManagerTest, FlaggedContactIsRefilteredEvenBetweenSleepingBodies) {
    RecordingListener listener;
    world.SetContactListener(&listener);
    MakePair(world, fa, 0, fb, 0);
    world.ContactManager()->Collide();
    // A contact that is not touching ends without a callback, so this has to hold for the expected
    // "end" to mean anything.
    ASSERT_TRUE(FirstContact(world)->IsTouching());
    a->SetIsAwake(false);
    b->SetIsAwake(false);
    listener.Calls.clear();

    Filter none;
    none.SetCategoryBits(0);
    // Setting the filter marks the fixture's contacts for a new check. Collide handles that mark
    // before it looks at who is awake, so a sleeping pair cannot keep a contact its filter now
    // forbids.
    fa->SetFilter(none);
    world.ContactManager()->Collide();
    EXPECT_EQ(world.ContactCount(), 0);
    EXPECT_EQ(listener.Calls, (std::vector<std::string>{"end"}));
    // The manifold had a point: destruction wakes both.
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
}

// Clearing the mark after a successful check matters because it would otherwise repeat the filter
// call on every later Collide.
TEST_F(ContactManagerTest, FlagIsClearedWhenTheFilterStillAccepts) {
    MakePair(world, fa, 0, fb, 0);
    Contact* c = FirstContact(world);
    c->FlagForFiltering();
    world.ContactManager()->Collide();
    EXPECT_FALSE(EnumExtensions::HasSetFlag(c->Flags, Contact::ContactFlag::FilterFlag));
    EXPECT_EQ(world.ContactCount(), 1);
}

TEST_F(ContactManagerTest, PartedFatBoxesDestroyOnlyWhenABodyIsActive) {
    MakePair(world, fa, 0, fb, 0);
    // At 50 units the enlarged boxes no longer overlap, which normally destroys the contact. While
    // both bodies sleep that test is skipped, so an outdated contact may stay listed until one of
    // them wakes.
    b->SetTransform(V(50, 0), FP::Zero);
    a->SetIsAwake(false);
    b->SetIsAwake(false);
    world.ContactManager()->Collide();
    EXPECT_EQ(world.ContactCount(), 1);
    b->SetIsAwake(true);
    world.ContactManager()->Collide();
    EXPECT_EQ(world.ContactCount(), 0);
    // No manifold points: nobody is woken.
    EXPECT_FALSE(a->IsAwake());
}

TEST_F(ContactManagerTest, SensorContactDestructionDoesNotWake) {
    MakePair(world, fa, 0, fb, 0);
    world.ContactManager()->Collide();
    // The manifold still holds the point from Collide, so it is the sensor state that prevents
    // waking here. Points alone are not enough to wake the bodies on destruction.
    FirstContact(world)->FixtureA->SetIsSensor(true);
    a->SetIsAwake(false);
    b->SetIsAwake(false);
    world.ContactManager()->Destroy(FirstContact(world));
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
}

// The three circles use one contact class and therefore one pool, which works as a stack: second
// was returned last and is handed out first. Callers must not keep a pointer after destruction,
// since the same address soon stands for another pair.
TEST_F(ContactManagerTest, DestroyedContactsAreReusedLastReturnedFirst) {
    Body* c = MakeBody(world, BodyType::DynamicBody);
    Fixture* fc = Attach(c, circle);
    MakePair(world, fa, 0, fb, 0);
    Contact* first = FirstContact(world);
    MakePair(world, fa, 0, fc, 0);
    Contact* second = FirstContact(world);
    world.ContactManager()->Destroy(first);
    world.ContactManager()->Destroy(second);
    EXPECT_EQ(world.ContactCount(), 0);
    EXPECT_EQ(first->FixtureA, nullptr);  // reset in its pool

    MakePair(world, fb, 0, fc, 0);
    EXPECT_EQ(FirstContact(world), second);
    MakePair(world, fa, 0, fb, 0);
    EXPECT_EQ(FirstContact(world), first);
    EXPECT_EQ(first->FixtureA, fa);
}

// The manager's side records of its contacts (the array of all of them and
// the time-of-impact candidates) follow every creation and destruction: the
// array holds exactly the listed contacts, and the candidates are the listed
// contacts of the pairs named below, in list order.
TEST_F(ContactManagerTest, SideRecordsFollowCreationAndDestruction) {
    // Eight fixtures give 28 pairs. Bodies 2, 4 and 6 are not dynamic, so their three mutual pairs
    // are refused and 25 contacts remain, of which 11 are candidates.
    ContactManager& manager = *world.ContactManager();
    std::vector<Fixture*> fixtures = {fa, fb};  // two dynamic bodies
    const auto add = [&](BodyType type, bool bullet, bool sensor) {
        BodyDef def;
        def.BodyType = type;
        def.Bullet = bullet;
        Body* body = world.CreateBody(def);
        FixtureDef fixture;
        fixture.Shape = &circle;
        fixture.Density = FP(1);
        fixture.IsSensor = sensor;
        fixtures.push_back(body->CreateFixture(fixture));
    };
    add(BodyType::StaticBody, false, false);     // 2: a candidate with anything
    add(BodyType::DynamicBody, false, false);    // 3: with 2, 4 and 5 only
    add(BodyType::KinematicBody, false, false);  // 4: a candidate with anything
    add(BodyType::DynamicBody, true, false);     // 5: a bullet, with anything
    add(BodyType::StaticBody, false, true);      // 6: a sensor, never
    add(BodyType::DynamicBody, true, true);      // 7: a sensor bullet, never
    // Every pair with 2, 4 or 5 and neither sensor; static with static or
    // kinematic makes no contact at all.
    const auto candidate = [&](const Contact* c) {
        const auto in = [&](std::initializer_list<int> indices) {
            for (const int i : indices) {
                if (c->FixtureA == fixtures[static_cast<std::size_t>(i)] ||
                    c->FixtureB == fixtures[static_cast<std::size_t>(i)]) {
                    return true;
                }
            }
            return false;
        };
        return in({2, 4, 5}) && !in({6, 7});
    };
    // Walks the main list to derive the expected candidates in list order and compares them with
    // the manager's own chain. The explicit count catches the case where both walks agree on a
    // wrong result.
    const auto check = [&](const char* when, std::size_t expectedCandidates) {
        SCOPED_TRACE(when);
        std::vector<Contact*> listed;
        std::vector<Contact*> candidates;
        for (auto* node = manager.ContactList().First(); node != nullptr; node = node->Next()) {
            Contact* c = node->Value();
            listed.push_back(c);
            if (candidate(c)) candidates.push_back(c);
        }
        std::vector<Contact*> walked;
        for (auto* node = manager.ToiCandidates().First(); node != nullptr; node = node->Next()) {
            walked.push_back(node->Value());
        }
        EXPECT_EQ(walked, candidates);
        EXPECT_EQ(walked.size(), expectedCandidates);
        std::vector<Contact*> all(manager.Contacts().begin(), manager.Contacts().end());
        // Each contact must know its own slot, so that it can be removed without a search. This
        // has to run before the sort below, which destroys the slot order.
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->ArrayIndex, static_cast<int>(i));
        // The array makes no promise about order, so both sides are sorted by address and compared
        // as sets.
        std::sort(all.begin(), all.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(all, listed);
    };

    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        for (std::size_t j = i + 1; j < fixtures.size(); ++j) MakePair(world, fixtures[i], 0, fixtures[j], 0);
    }
    // 2, 4 and 5 with 0, 1 and 3 (9), 2 and 4 with 5 (2).
    check("all pairs made", 11);
    // The newest, the oldest and one from the middle (none a candidate), then a pair again.
    manager.Destroy(manager.ContactList().First()->Value());
    manager.Destroy(manager.ContactList().Last()->Value());
    manager.Destroy(manager.ContactList().First()->Next()->Next()->Value());
    check("three destroyed", 11);
    MakePair(world, fixtures[0], 0, fixtures.back(), 0);
    check("one made again", 11);
    while (manager.ContactList().First() != nullptr) manager.Destroy(manager.ContactList().Last()->Value());
    check("all destroyed", 0);
}

TEST_F(ContactManagerTest, DestroyRefusesForeignContacts) {
    EXPECT_THROW(world.ContactManager()->Destroy(nullptr), corelib::ArgumentNullException);
    World other;
    Body* x = MakeBody(other, BodyType::DynamicBody);
    Body* y = MakeBody(other, BodyType::DynamicBody);
    MakePair(other, Attach(x, circle), 0, Attach(y, circle), 0);
    // A contact of another world would be unlinked from lists this manager does not own. The
    // refusal comes before any change, so the other world still counts its contact.
    EXPECT_THROW(world.ContactManager()->Destroy(FirstContact(other)), corelib::ArgumentException);
    EXPECT_EQ(other.ContactCount(), 1);
}

TEST_F(ContactManagerTest, DisposeRunsOnceAndCallsNoListener) {
    RecordingListener listener;
    world.SetContactListener(&listener);
    MakePair(world, fa, 0, fb, 0);
    world.ContactManager()->Collide();
    // Drops the begin and pre-solve records, so an entry found later could only come from Dispose.
    // The contact is touching at this point and would normally report an end.
    listener.Calls.clear();
    ContactManager* manager = world.ContactManager();
    manager->Dispose();
    manager->Dispose();
    EXPECT_EQ(manager->ContactCount(), 0);
    EXPECT_EQ(manager->BroadPhase(), nullptr);
    EXPECT_EQ(manager->ContactListener(), nullptr);
    EXPECT_EQ(a->ContactEdges.Count(), 0);
    EXPECT_TRUE(listener.Calls.empty());
}

// A contact whose manifolds are scripted, to follow impulses across updates.
class ScriptedContact final : public Contact {
public:
    std::vector<physics::Manifold> Script;
    std::size_t Next = 0;
    // Ignores the transforms and hands out the next scripted manifold. Script needs one entry per
    // Update, because at() throws when the entries run out.
    void Evaluate(physics::Manifold& manifold, const Transform&, const Transform&) override { manifold = Script.at(Next++); }
};

ManifoldPoint Point(std::uint32_t key, FP normal = FP::Zero, FP tangent = FP::Zero) {
    ManifoldPoint p;
    p.Id.SetKey(key);
    p.NormalImpulse = normal;
    p.TangentImpulse = tangent;
    return p;
}

// Fills the slots in argument order, and PointCount ends as the number copied. The order matters
// to the tests, which address points by index.
Manifold Points(std::initializer_list<ManifoldPoint> points) {
    Manifold m;
    int i = 0;
    for (const ManifoldPoint& p : points) m.Points[i++] = p;
    m.PointCount = i;
    return m;
}

TEST_F(ContactManagerTest, ImpulsesCarryOverByFeatureKey) {
    // Lives on the stack and is initialised directly, so it enters no list and no pool. Only its
    // own update logic is exercised.
    ScriptedContact contact;
    contact.Initialize(fa, 0, fb, 0);
    // The script moves key 5 from slot 1 to slot 0, then key 8 likewise. Matching by slot instead
    // of by key would hand over the wrong impulses.
    contact.Script = {Points({Point(7), Point(5)}), Points({Point(5, FP(9), FP(9)), Point(8)}),
                      Points({Point(8)})};

    contact.Update(nullptr);
    // The solver stores impulses on the points.
    contact.Manifold.Points[0].NormalImpulse = FP(3);   // key 7
    contact.Manifold.Points[0].TangentImpulse = FP(4);
    contact.Manifold.Points[1].NormalImpulse = FP(1);   // key 5
    contact.Manifold.Points[1].TangentImpulse = FP(2);

    contact.Update(nullptr);
    // Key 5 persists (the generator's own impulse values are discarded); key 8 is new.
    EXPECT_EQ(contact.Manifold.Points[0].NormalImpulse, FP(1));
    EXPECT_EQ(contact.Manifold.Points[0].TangentImpulse, FP(2));
    EXPECT_EQ(contact.Manifold.Points[1].NormalImpulse, FP::Zero);
    EXPECT_EQ(contact.Manifold.Points[1].TangentImpulse, FP::Zero);

    contact.Manifold.Points[1].NormalImpulse = FP(6);
    contact.Update(nullptr);
    // Key 8 held 6 in slot 1 and keeps it in slot 0. Losing it would make the solver start again
    // from zero for a point that never went away.
    EXPECT_EQ(contact.Manifold.Points[0].NormalImpulse, FP(6));
}

// Two old points share key 2 with impulses 1 and 2. The search stops at the first match, so the
// new point receives 1, not the last value or the sum.
TEST_F(ContactManagerTest, FirstMatchingOldPointWins) {
    ScriptedContact contact;
    contact.Initialize(fa, 0, fb, 0);
    contact.Script = {Points({Point(2), Point(2)}), Points({Point(2)})};
    contact.Update(nullptr);
    contact.Manifold.Points[0].NormalImpulse = FP(1);
    contact.Manifold.Points[1].NormalImpulse = FP(2);
    contact.Update(nullptr);
    EXPECT_EQ(contact.Manifold.Points[0].NormalImpulse, FP(1));
}

TEST(ContactPoolTest, GrowsByDoublingAndReusesTheLastReturned) {
    ContactPool<CircleContact> pool(256);
    EXPECT_EQ(pool.Count(), 0);
    CircleContact* last = nullptr;
    // One more than the initial room of 256, so the last Return forces the growth to 512. The
    // object returned last must still come out first afterwards.
    for (int i = 0; i < 257; ++i) {
        last = new CircleContact();
        pool.Return(last);
    }
    EXPECT_EQ(pool.Count(), 257);
    EXPECT_EQ(pool.Capacity(), 512);
    CircleContact* taken = pool.Get();
    EXPECT_EQ(taken, last);
    EXPECT_EQ(pool.Count(), 256);
    pool.Return(taken);

    ContactPool<CircleContact> empty(4);
    // An empty pool creates an object instead of returning null and does not keep track of it. The
    // caller owns it, hence the unique_ptr.
    std::unique_ptr<CircleContact> fresh(empty.Get());
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(ContactPoolTest, EachThreadRecyclesThroughItsOwnPools) {
    // A contact returned on this thread is the next one made here, and never
    // one made on another thread.
    const CircleShape circle = Circle(FP(1));
    auto makeAndDrop = [&circle](World& world) {
        Body* a = MakeBody(world, BodyType::DynamicBody);
        Body* b = MakeBody(world, BodyType::DynamicBody);
        MakePair(world, Attach(a, circle), 0, Attach(b, circle), 0);
        Contact* c = FirstContact(world);
        world.ContactManager()->Destroy(c);
        // The contact is already back in the pool here. The pointer is meant for comparing
        // addresses, not for reading the contact.
        return c;
    };
    World here;
    Contact* dropped = makeAndDrop(here);

    Contact* madeThere = nullptr;
    std::thread other([&] {
        World there;
        Body* a = MakeBody(there, BodyType::DynamicBody);
        Body* b = MakeBody(there, BodyType::DynamicBody);
        MakePair(there, Attach(a, circle), 0, Attach(b, circle), 0);
        madeThere = FirstContact(there);
        // The dropped contact still occupies its address in the first thread's pool, so another
        // thread cannot obtain it by chance from a new allocation either.
        EXPECT_NE(madeThere, dropped);
    });
    // Joined before the locals captured by reference go out of scope and before this thread takes
    // from its own pool again.
    other.join();

    Body* a = MakeBody(here, BodyType::DynamicBody);
    Body* b = MakeBody(here, BodyType::DynamicBody);
    MakePair(here, Attach(a, circle), 0, Attach(b, circle), 0);
    EXPECT_EQ(FirstContact(here), dropped);
}

TEST(ContactPoolTest, FactoryRefusesAnotherContactClass) {
    CircleContactFactory factory;
    // Lives on the stack, so a factory that accepted it would keep a pointer to an object that
    // soon ends. The class check has to throw before the contact reaches the pool.
    PolygonContact other;
    EXPECT_THROW(factory.Destroy(&other), corelib::InvalidCastException);
}

} // namespace
