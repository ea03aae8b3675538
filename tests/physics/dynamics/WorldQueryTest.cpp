// Box queries, ray casts and the origin shift against brute force over a
// random scene, and what their callbacks may change: destroying works,
// what would corrupt a traversal is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include "DynamicsTestSupport.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/IContactFilter.h"
#include "platform/corelib/Exceptions.h"

namespace {

using namespace dyntest;

// Compares addresses and doesn't look inside body, so it may be asked about a body that has
// already been destroyed.
bool Listed(const World& world, const Body* body) {
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        if (node->Value() == body) return true;
    }
    return false;
}

// Bodies of every kind with circles, boxes, edges and a chain at random
// places; nothing is stepped.
class RandomScene {
public:
    // Declared before bodies and owner of what they point to. Gravity is zero.
    World world;
    std::vector<Body*> bodies;

    // The same seed gives the same scene within one build, so tests make twin scenes and compare
    // them by body index. Changing the number or order of the draws below changes every scene.
    explicit RandomScene(unsigned seed) : world(FPVector2::Zero) {
        std::mt19937 rng(seed);
        auto coordinate = [&rng]() {
            // Raw counts 65536ths, so this gives -30 to 30 in steps far finer than whole units.
            return Raw(std::uniform_int_distribution<std::int64_t>(-30 * 65536, 30 * 65536)(rng));
        };
        // 6554 / 65536 is about 0.1, so a size lies between 0.1 and 2 and can't be zero, which
        // would make an empty shape.
        auto size = [&rng]() { return Raw(std::uniform_int_distribution<std::int64_t>(6554, 2 * 65536)(rng)); };
        const BodyType types[] = {BodyType::StaticBody, BodyType::KinematicBody, BodyType::DynamicBody};
        // The type repeats after 3 bodies and the shape after 4, so the 12 combinations each occur
        // 5 times in 60. Body 13, for example, is kinematic (13 % 3 = 1) with a box (13 % 4 = 1).
        for (int i = 0; i < 60; ++i) {
            BodyDef def;
            def.BodyType = types[i % 3];
            def.Position = FPVector2(coordinate(), coordinate());
            // 411774 / 65536 is about 6.283, a full turn in radians.
            def.Angle = Raw(std::uniform_int_distribution<std::int64_t>(0, 411774)(rng));
            Body* body = world.CreateBody(def);
            switch (i % 4) {
                case 0:
                    Attach(body, Circle(size()), FP::One);
                    break;
                case 1:
                    Attach(body, Box(size(), size()), FP::One);
                    break;
                case 2:
                    Attach(body, Edge(V(0, 0), FPVector2(size(), size())));
                    break;
                default:
                    Attach(body, Chain(2));  // four children
                    break;
            }
            // Entries stay here after their body is destroyed, which keeps the indices stable.
            // Check an entry with Listed before dereferencing it if the test may have destroyed
            // it.
            bodies.push_back(body);
        }
    }

    // Every (fixture, child) in the world.
    void ForEachChild(const std::function<void(Fixture*, int)>& visit) const {
        for (Body* body : bodies) {
            // Has to come before body is dereferenced, as the pointer may be left over from a
            // destroyed body.
            if (!Listed(world, body)) continue;
            for (const auto& fixture : body->FixtureList()) {
                // Counts proxies, not the children of the shape: a fixture with a ProxyCount of 0
                // has no box in the tree and adds nothing.
                for (int child = 0; child < fixture->ProxyCount(); ++child) visit(fixture.get(), child);
            }
        }
    }

    // The enlarged box that the tree stores, not the tight box of the shape. child must be below
    // ProxyCount, and the world must still have its contact manager.
    AABB FatBox(Fixture* fixture, int child) const {
        return world.ContactManager()->BroadPhase()->GetFatAABB(
            fixture->Proxies()[static_cast<std::size_t>(child)].ProxyId);
    }
};

AABB Region(const FPVector2& lower, const FPVector2& upper) { return AABB(lower, upper); }

// Reports counts the calls per fixture, because a query reports children: a chain with three
// children in the box is reported three times. Result is the answer given to the world, and false
// ends the query.
class RecordingQuery : public IQueryCallback {
public:
    std::map<Fixture*, int> Reports;
    int Calls = 0;
    bool Result = true;
    std::function<void(Fixture*)> OnReport;

    bool QueryCallback(Fixture* fixture) override {
        ++Calls;
        ++Reports[fixture];
        // Runs after the counting because it may destroy the fixture. From then on the key in
        // Reports is an address to compare, not an object to use.
        if (OnReport) OnReport(fixture);
        return Result;
    }
};

// One report of a ray. The numbers are copies, but fixture may dangle once OnReport has destroyed
// it.
struct Hit {
    Fixture* fixture;
    FPVector2 point;
    FPVector2 normal;
    FP fraction;
};

// Returns what Mode says: the fraction (closest), 0 (any) or 1 (all).
class RecordingRayCast : public IRayCastCallback {
public:
    enum class Mode { Closest, Any, All };
    Mode mode = Mode::All;
    std::vector<Hit> Hits;
    std::function<void(Fixture*)> OnReport;

    FP RayCastCallback(Fixture* fixture, const FPVector2& point, const FPVector2& normal, FP fraction) override {
        // Recorded before OnReport, so the hit is kept even when the callback destroys the
        // fixture. Nothing after the callback touches fixture.
        Hits.push_back({fixture, point, normal, fraction});
        if (OnReport) OnReport(fixture);
        switch (mode) {
            case Mode::Closest:
                return fraction;
            case Mode::Any:
                return FP::Zero;
            case Mode::All:
                break;
        }
        return FP::One;
    }
};

// What a query must report, found without the tree: one count for each child whose fat box
// overlaps box. An entry is made on the first overlap, so there are no zero counts to upset a
// comparison of the maps.
std::map<Fixture*, int> BruteForceQuery(const RandomScene& scene, const AABB& box) {
    std::map<Fixture*, int> expected;
    scene.ForEachChild([&](Fixture* fixture, int child) {
        if (CollisionUtils::TestOverlap(scene.FatBox(fixture, child), box)) ++expected[fixture];
    });
    return expected;
}

// What a full-length ray must report, found by casting against each child in turn. A chain crossed
// twice gives two entries. Sorting by fixture address and then fraction removes the visiting
// order, so the caller has to sort its own list in the same way.
std::vector<std::pair<Fixture*, FP>> BruteForceRay(const RandomScene& scene, const FPVector2& p1, const FPVector2& p2) {
    std::vector<std::pair<Fixture*, FP>> hits;
    const RayCastInput input{p1, p2, FP::One};
    scene.ForEachChild([&](Fixture* fixture, int child) {
        RayCastOutput output;
        if (fixture->RayCast(output, input, child)) hits.emplace_back(fixture, output.Fraction);
    });
    std::sort(hits.begin(), hits.end());
    return hits;
}

TEST(WorldQuery, BoxQueryReportsExactlyTheOverlappingFatBoxes) {
    RandomScene scene(7);
    std::mt19937 rng(11);
    // Corners from -35 to 30 with extents from 0 to 20 give boxes partly outside the scene, and
    // also boxes with no width or height.
    std::uniform_int_distribution<int> corner(-35, 30);
    std::uniform_int_distribution<int> extent(0, 20);
    int nonEmpty = 0;
    for (int q = 0; q < 200; ++q) {
        const FPVector2 lower(FP(corner(rng)), FP(corner(rng)));
        const AABB box = Region(lower, lower + FPVector2(FP(extent(rng)), FP(extent(rng))));
        RecordingQuery query;
        scene.world.QueryAABB(query, box);
        const auto expected = BruteForceQuery(scene, box);
        // Compares the counts as well as the fixtures, so a child reported twice or left out fails
        // too.
        ASSERT_EQ(query.Reports, expected) << "query " << q;
        if (!expected.empty()) ++nonEmpty;
    }
    // Without this the loop could pass on empty results alone; more than half of the 200 queries
    // must find something.
    EXPECT_GT(nonEmpty, 100);

    // Far from everything: never called.
    RecordingQuery none;
    scene.world.QueryAABB(none, Region(V(500, 500), V(501, 501)));
    EXPECT_EQ(none.Calls, 0);

    // False ends the query at the first report.
    RecordingQuery first;
    first.Result = false;
    // The box spans all the places where bodies can be, so it is the false result that stops the
    // query at one call.
    scene.world.QueryAABB(first, Region(V(-40, -40), V(40, 40)));
    EXPECT_EQ(first.Calls, 1);
}

TEST(WorldQuery, RayCastModesAgreeWithBruteForce) {
    RandomScene scene(3);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coordinate(-35, 35);
    int hitRays = 0;
    for (int r = 0; r < 200; ++r) {
        const FPVector2 p1(FP(coordinate(rng)), FP(coordinate(rng)));
        const FPVector2 p2(FP(coordinate(rng)), FP(coordinate(rng)));
        const auto expected = BruteForceRay(scene, p1, p2);

        RecordingRayCast all;
        scene.world.RayCast(all, p1, p2);
        std::vector<std::pair<Fixture*, FP>> seen;
        for (const Hit& hit : all.Hits) {
            seen.emplace_back(hit.fixture, hit.fraction);
            const FP rest = FP::One - hit.fraction;
            // Compared exactly, so the order of operations matters: fixed-point products round,
            // and p1 + fraction * (p2 - p1) could differ in the last bit. With fraction 0.25 and x
            // going from 0 to 8, the point is 0.25 * 8 + 0.75 * 0 = 2.
            EXPECT_EQ(hit.point,
                      FPVector2((hit.fraction * p2.X) + (rest * p1.X), (hit.fraction * p2.Y) + (rest * p1.Y)));
        }
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen, expected) << "ray " << r;
        // The checks below need a hit: nearest would otherwise stay at MaxValue, and back() on an
        // empty list is undefined.
        if (expected.empty()) continue;
        ++hitRays;

        FP nearest = FP::MaxValue;
        for (const auto& [fixture, fraction] : expected) nearest = FPMath::Min(nearest, fraction);

        // Clipping to each reported fraction: every report is at or before
        // the previous one, and the last is the nearest hit.
        RecordingRayCast closest;
        closest.mode = RecordingRayCast::Mode::Closest;
        scene.world.RayCast(closest, p1, p2);
        ASSERT_FALSE(closest.Hits.empty());
        for (std::size_t i = 1; i < closest.Hits.size(); ++i) {
            // Equal fractions are allowed, since two children can be hit at the same distance.
            EXPECT_LE(closest.Hits[i].fraction, closest.Hits[i - 1].fraction);
        }
        EXPECT_EQ(closest.Hits.back().fraction, nearest);

        RecordingRayCast any;
        any.mode = RecordingRayCast::Mode::Any;
        scene.world.RayCast(any, p1, p2);
        // Which hit comes first depends on the tree, so the test asks for exactly one report and
        // accepts it if brute force found it too.
        ASSERT_EQ(any.Hits.size(), 1u);
        const std::pair<Fixture*, FP> anyHit(any.Hits[0].fixture, any.Hits[0].fraction);
        EXPECT_NE(std::find(expected.begin(), expected.end(), anyHit), expected.end());
    }
    EXPECT_GT(hitRays, 50);
}

TEST(WorldQuery, OriginShiftMovesBodiesAndTreeTogether) {
    RandomScene scene(9);
    // Gives the shift a velocity it must leave alone. Static bodies don't take one, which is why
    // zero is expected for them below.
    for (Body* body : scene.bodies) body->SetLinearVelocity(V(1, 2));
    std::vector<Sweep> sweeps;
    std::vector<Transform> transforms;
    for (Body* body : scene.bodies) {
        sweeps.push_back(body->Sweep);
        transforms.push_back(body->Transform);
    }
    std::vector<AABB> boxes;
    // Stored in the order ForEachChild visits. The shift changes neither bodies nor fixture lists,
    // so the second visit below can pair boxes by a running index.
    scene.ForEachChild([&](Fixture* f, int child) { boxes.push_back(scene.FatBox(f, child)); });
    const AABB region = Region(V(-10, -10), V(12, 8));
    RecordingQuery before;
    scene.world.QueryAABB(before, region);
    RecordingRayCast rayBefore;
    scene.world.RayCast(rayBefore, V(-30, -20), V(30, 25));

    // -123457 / 65536 is about -1.884, a y that isn't a whole number. The origin is subtracted, so
    // a body at (0, 0) ends at about (-10, 1.884).
    const FPVector2 origin(FP(10), Raw(-123457));
    scene.world.ShiftOrigin(origin);

    for (std::size_t i = 0; i < scene.bodies.size(); ++i) {
        const Body* body = scene.bodies[i];
        // Exact equality is right here: fixed-point subtraction doesn't round.
        EXPECT_EQ(body->Transform.Position, transforms[i].Position - origin);
        EXPECT_EQ(body->Sweep.C, sweeps[i].C - origin);
        EXPECT_EQ(body->Sweep.C0, sweeps[i].C0 - origin);
        EXPECT_EQ(body->Sweep.A, sweeps[i].A);
        EXPECT_EQ(body->Transform.Rotation.Sin, transforms[i].Rotation.Sin);
        const FPVector2 velocity = body->BodyType() == BodyType::StaticBody ? FPVector2::Zero : V(1, 2);
        EXPECT_EQ(body->LinearVelocity, velocity);
    }
    std::size_t next = 0;
    scene.ForEachChild([&](Fixture* f, int child) {
        const AABB box = scene.FatBox(f, child);
        EXPECT_EQ(box.LowerBound, boxes[next].LowerBound - origin);
        EXPECT_EQ(box.UpperBound, boxes[next].UpperBound - origin);
        ++next;
    });

    RecordingQuery after;
    scene.world.QueryAABB(after, Region(region.LowerBound - origin, region.UpperBound - origin));
    // Shows that the region held something, so the next comparison isn't between two empty maps.
    EXPECT_FALSE(before.Reports.empty());
    EXPECT_EQ(after.Reports, before.Reports);
    RecordingRayCast rayAfter;
    scene.world.RayCast(rayAfter, V(-30, -20) - origin, V(30, 25) - origin);
    ASSERT_EQ(rayAfter.Hits.size(), rayBefore.Hits.size());
    for (std::size_t i = 0; i < rayAfter.Hits.size(); ++i) {
        // Compared place by place without sorting, so the shift must also keep the order in which
        // the tree is visited.
        EXPECT_EQ(rayAfter.Hits[i].fixture, rayBefore.Hits[i].fixture);
    }
}

class ShiftingListener : public RecordingListener {
public:
    World* world = nullptr;
    void PreSolve(Contact*, const Manifold&) override { world->ShiftOrigin(V(5, 0)); }
};

TEST(WorldQuery, OriginShiftDoesNothingWhileLocked) {
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Box(FP(5), FP::One));
    Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, Raw(130000)));
    Attach(box, Box(FP::One, FP::One), FP::One);
    ShiftingListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    world.Step(Raw(1092), 8, 3);
    // The ground is static and doesn't move in a step, so it shows a shift clearly: had one gone
    // through, it would be at (-5, 0).
    EXPECT_EQ(ground->GetPosition(), FPVector2::Zero);
}

// What a callback does from inside a traversal outside a step: true when
// the change was made.
struct Reentry {
    const char* name;
    // Makes the change from inside the callback and returns whether it took effect, judged by the
    // state of the world afterwards or by what the call returned.
    std::function<bool(RandomScene&, Fixture*)> action;
    bool works;
    // Whether the traversal's later reports of the fixture's body are gone.
    bool dropsTheBody;
};

const CircleShape kSmallCircle = Circle(FP::One);

// Destroying and disabling work; what would add or move proxies under the
// traversal, or take the world down, is refused: null or nothing.
std::vector<Reentry> Reentries() {
    return {
        {"CreateFixture", [](RandomScene&, Fixture* f) { return Attach(f->Body(), kSmallCircle, FP::One) != nullptr; },
         false, false},
        {"DestroyFixture",
         [](RandomScene&, Fixture* f) {
             // The body is fetched first because f is gone after DestroyFixture. Bodies in the
             // scene have a single fixture, so an empty list proves that it went.
             Body* body = f->Body();
             body->DestroyFixture(f);
             return body->FixtureList().empty();
         },
         true, true},
        {"SetTransform",
         [](RandomScene&, Fixture* f) {
             f->Body()->SetTransform(V(3, 3), FP::Zero);
             return f->Body()->GetPosition() == V(3, 3);
         },
         false, false},
        {"Disable",
         [](RandomScene&, Fixture* f) {
             f->Body()->SetIsEnabled(false);
             return !f->Body()->IsEnabled();
         },
         true, true},
        {"SetBodyType",
         [](RandomScene&, Fixture* f) {
             const BodyType type = f->Body()->BodyType();
             // Switches to a type that differs from the present one whatever that is, so a type
             // that stays the same means a refusal.
             f->Body()->SetBodyType(type == BodyType::StaticBody ? BodyType::DynamicBody : BodyType::StaticBody);
             return f->Body()->BodyType() != type;
         },
         false, false},
        {"DestroyBody", [](RandomScene& s, Fixture* f) { return s.world.DestroyBody(f->Body()); }, true, true},
        {"ShiftOrigin",
         [](RandomScene& s, Fixture* f) {
             const FPVector2 before = f->Body()->GetPosition();
             s.world.ShiftOrigin(V(1, 1));
             return f->Body()->GetPosition() != before;
         },
         false, false},
        {"Step",
         [](RandomScene& s, Fixture*) {
             s.world.Step(Raw(1092), 8, 3);
             // The scene hasn't been stepped before, so contacts here would mean that this step
             // ran.
             return s.world.ContactCount() > 0;
         },
         false, false},
        {"Dispose",
         [](RandomScene& s, Fixture*) {
             s.world.Dispose();
             return s.world.ContactManager() == nullptr;
         },
         false, false},
    };
}

// After the traversal the world is whole: the same traversal and a fixture
// change both work again and the tree still matches brute force.
void ExpectCleanAfterwards(RandomScene& scene) {
    // WorldFault gives an empty string when it finds nothing wrong. It is asked again at the end,
    // after the new fixture has gone into the tree.
    EXPECT_EQ(WorldFault(scene.world), "");
    const AABB all = Region(V(-40, -40), V(40, 40));
    RecordingQuery query;
    scene.world.QueryAABB(query, all);
    EXPECT_EQ(query.Reports, BruteForceQuery(scene, all));
    RecordingRayCast ray;
    scene.world.RayCast(ray, V(-40, 0), V(40, 1));
    // The sizes are compared and not the hits, as the two lists are in different orders.
    EXPECT_EQ(ray.Hits.size(), BruteForceRay(scene, V(-40, 0), V(40, 1)).size());
    // Creating a fixture is refused during a traversal, so success here also shows that the
    // traversal has let go of the world.
    EXPECT_NE(Attach(scene.world.BodyList().First()->Value(), kSmallCircle, FP::One), nullptr);
    EXPECT_EQ(WorldFault(scene.world), "");
}

// Pointers differ between twin scenes, but the index names the same body in both. An unknown body
// gives bodies.size().
int IndexOf(const RandomScene& scene, const Body* body) {
    return static_cast<int>(std::find(scene.bodies.begin(), scene.bodies.end(), body) - scene.bodies.begin());
}

// Runs a traversal of a fresh scene whose callback does one thing at the
// first report; the bodies reported, by index, in order.
using Traversal = std::function<void(RandomScene&, const std::function<void(Fixture*)>&)>;

// For each case, one scene is traversed untouched to learn the order of reports, then its twin is
// traversed with the action run at the first report. The second list must equal the first, less
// the reports the action should have removed. nested is the traversal's own kind started inside
// itself.
void ExpectReentriesBehave(const Traversal& traverse, const Reentry& nested) {
    std::vector<Reentry> cases = Reentries();
    cases.push_back(nested);
    for (const Reentry& reentry : cases) {
        SCOPED_TRACE(reentry.name);
        std::vector<int> plain;
        {
            RandomScene scene(21);
            traverse(scene, [&](Fixture* f) { plain.push_back(IndexOf(scene, f->Body())); });
        }
        // The action runs at the first report, so there must be later ones to show whether the
        // traversal carried on properly.
        ASSERT_GT(plain.size(), 5u);

        RandomScene scene(21);
        std::vector<int> seen;
        bool done = false;
        EXPECT_NO_THROW(traverse(scene, [&](Fixture* f) {
            // A report of a fixture that is gone would read freed memory here.
            seen.push_back(IndexOf(scene, f->Body()));
            if (seen.size() == 1) done = reentry.action(scene, f);
        }));
        EXPECT_EQ(done, reentry.works);
        std::vector<int> expected = plain;
        if (reentry.dropsTheBody) {
            // The search starts at the second entry because the first report came before the
            // action. If plain is 4, 7, 4, 9, body 4 loses its later report and 4, 7, 9 is
            // expected.
            expected.erase(std::remove(expected.begin() + 1, expected.end(), plain[0]), expected.end());
        }
        EXPECT_EQ(seen, expected);
        // Stops here if Dispose went through, since the next call uses the contact manager.
        ASSERT_NE(scene.world.ContactManager(), nullptr);
        ExpectCleanAfterwards(scene);
    }
}

TEST(WorldQuery, QueryCallbacksMayDestroyWhatTheyAreGivenAndAreRefusedTheRest) {
    const Traversal query = [](RandomScene& s, const std::function<void(Fixture*)>& report) {
        RecordingQuery callback;
        callback.OnReport = report;
        s.world.QueryAABB(callback, Region(V(-40, -40), V(40, 40)));
    };
    ExpectReentriesBehave(query, {"NestedQuery",
                                  [](RandomScene& s, Fixture*) {
                                      RecordingQuery inner;
                                      // A refused inner query simply makes no calls, so a count of
                                      // zero stands for the refusal.
                                      s.world.QueryAABB(inner, Region(V(-40, -40), V(40, 40)));
                                      return inner.Calls > 0;
                                  },
                                  false, false});
}

TEST(WorldQuery, RayCastCallbacksMayDestroyWhatTheyAreGivenAndAreRefusedTheRest) {
    // The ray across the scene with the most hits (the scene's numbers come
    // from the standard library's distributions, which differ between them).
    std::pair<FPVector2, FPVector2> busiest;
    std::size_t most = 0;
    {
        RandomScene scene(21);
        // Tries 13 start heights with 13 end heights, 169 rays in all. On a tie the first one
        // found is kept.
        for (int y1 = -30; y1 <= 30; y1 += 5) {
            for (int y2 = -30; y2 <= 30; y2 += 5) {
                RecordingRayCast probe;
                scene.world.RayCast(probe, V(-40, y1), V(40, y2));
                if (probe.Hits.size() > most) {
                    most = probe.Hits.size();
                    busiest = {V(-40, y1), V(40, y2)};
                }
            }
        }
    }
    // Captures busiest by value. The ray fits because ExpectReentriesBehave builds its scenes with
    // the seed used for the search above, 21.
    const Traversal ray = [busiest](RandomScene& s, const std::function<void(Fixture*)>& report) {
        RecordingRayCast callback;
        callback.OnReport = report;
        s.world.RayCast(callback, busiest.first, busiest.second);
    };
    ExpectReentriesBehave(ray, {"NestedRayCast",
                                [](RandomScene& s, Fixture*) {
                                    RecordingRayCast inner;
                                    s.world.RayCast(inner, V(-40, 0), V(40, 1));
                                    return !inner.Hits.empty();
                                },
                                false, false});
}

// The hit-scan weapon: each ray destroys the bodies it reports. Piercing
// (return 1) and first-hit (return 0) rays see what plain rays see, less
// what they destroyed; nearest-hit rays report only live bodies, and each
// ends with its nearest hit destroyed.
TEST(WorldQuery, AHitScanRayMayDestroyWhatItHits) {
    // Shared by the three modes, so each mode gets rays of its own.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coordinate(-35, 35);
    for (const auto mode : {RecordingRayCast::Mode::All, RecordingRayCast::Mode::Any,
                            RecordingRayCast::Mode::Closest}) {
        // The twin takes the same ray without a callback that destroys, and so shows what would be
        // reported if nothing were destroyed.
        RandomScene plainScene(5);
        RandomScene scene(5);
        int destroyed = 0;
        for (int r = 0; r < 60; ++r) {
            const FPVector2 p1(FP(coordinate(rng)), FP(coordinate(rng)));
            const FPVector2 p2(FP(coordinate(rng)), FP(coordinate(rng)));
            RecordingRayCast plain;
            plain.mode = mode;
            plainScene.world.RayCast(plain, p1, p2);

            RecordingRayCast scan;
            scan.mode = mode;
            std::vector<int> seen;
            scan.OnReport = [&](Fixture* f) {
                Body* body = f->Body();
                seen.push_back(IndexOf(scene, body));
                // A failed ASSERT leaves just this lambda, which skips the destroy; the ray itself
                // goes on.
                ASSERT_TRUE(Listed(scene.world, body));
                EXPECT_TRUE(scene.world.DestroyBody(body));
                ++destroyed;
            };
            scene.world.RayCast(scan, p1, p2);

            if (mode != RecordingRayCast::Mode::Closest) {
                std::vector<int> expected;
                for (const Hit& hit : plain.Hits) {
                    const int index = IndexOf(plainScene, hit.fixture->Body());
                    // Keeps the first report of each body, because destroying it then removes the
                    // later ones. Plain reports 9, 3, 9 become 9, 3.
                    if (std::find(expected.begin(), expected.end(), index) == expected.end()) expected.push_back(index);
                }
                EXPECT_EQ(seen, expected) << "ray " << r;
            } else if (!scan.Hits.empty()) {
                // Nothing nearer than the last report is left on the ray.
                RecordingRayCast after;
                scene.world.RayCast(after, p1, p2);
                for (const Hit& hit : after.Hits) EXPECT_GE(hit.fraction, scan.Hits.back().fraction);
            }
            // The plain scene loses the same bodies.
            for (int index : seen) plainScene.world.DestroyBody(plainScene.bodies[static_cast<std::size_t>(index)]);
            ASSERT_EQ(WorldFault(scene.world), "");
        }
        // Makes sure that the rays really hit and destroyed bodies in this mode.
        EXPECT_GT(destroyed, 15);
        ExpectCleanAfterwards(scene);
    }
}

// Inside a step the world is locked: the same hit-scan is refused.
class ScanningListener : public RecordingListener {
public:
    World* world = nullptr;
    int refused = 0;
    void BeginContact(Contact*) override {
        RecordingRayCast scan;
        scan.OnReport = [&](Fixture* f) { refused += world->DestroyBody(f->Body()) ? 0 : 1; };
        // The ray runs close to the box, whose centre is at a height of about 1.98. Casting works
        // during a step; it is the destroying in the callback that is refused.
        world->RayCast(scan, V(-5, 2), V(5, 2));
    }
};

TEST(WorldQuery, AHitScanInsideAStepIsRefused) {
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Box(FP(5), FP::One));
    Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, Raw(130000)));
    Attach(box, Box(FP::One, FP::One), FP::One);
    ScanningListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    EXPECT_NO_THROW(world.Step(Raw(1092), 8, 3));
    EXPECT_GT(listener.refused, 0);
    // Both bodies are still there, so the refusals counted above left the world as it was.
    EXPECT_EQ(world.BodyCount(), 2);
    EXPECT_EQ(WorldFault(world), "");
}

TEST(WorldQuery, TraversalsOfTheOtherKindAndHarmlessChangesAreAllowed) {
    RandomScene scene(21);
    const AABB all = Region(V(-40, -40), V(40, 40));
    std::size_t innerHits = 0;
    int innerReports = 0;
    RecordingQuery query;
    // Ends the outer query after one report, so the callback and its changes run once.
    query.Result = false;
    query.OnReport = [&](Fixture* f) {
        RecordingRayCast inner;
        scene.world.RayCast(inner, V(-40, 0), V(40, 1));
        innerHits = inner.Hits.size();
        // Bodies without fixtures, sleeping and velocities leave the tree alone.
        BodyDef def;
        EXPECT_NE(scene.world.CreateBody(def), nullptr);
        f->Body()->SetIsAwake(false);
    };
    scene.world.QueryAABB(query, all);
    // Can be worked out after the query, because the body added in the callback has no fixture and
    // isn't in scene.bodies.
    EXPECT_EQ(innerHits, BruteForceRay(scene, V(-40, 0), V(40, 1)).size());

    RecordingRayCast ray;
    ray.mode = RecordingRayCast::Mode::Any;
    ray.OnReport = [&](Fixture*) {
        RecordingQuery inner;
        scene.world.QueryAABB(inner, all);
        innerReports = inner.Calls;
    };
    scene.world.RayCast(ray, V(-40, 0), V(40, 1));
    // The 60 bodies have 45 single-child shapes and 15 chains of four children, 105 children in
    // all, so more than 60 reports means that chains were reported by child. A ray that hit
    // nothing would leave 0 and fail as well.
    EXPECT_GT(innerReports, 60);
}

class QueryingFilter : public IContactFilter {
public:
    World* world = nullptr;
    int innerCalls = 0;
    bool ShouldCollide(Fixture*, Fixture*) override {
        RecordingQuery inner;
        // Asks for the area where both circles lie, so a query that was let through would have
        // something to report.
        world->QueryAABB(inner, Region(V(-1, -1), V(1, 1)));
        innerCalls += inner.Calls;
        // Lets the pair collide, so the contact expected after the step also shows that the
        // refused query didn't disturb the pair search.
        return true;
    }
};

TEST(WorldQuery, ContactFilterQueryDuringThePairSearchReportsNothing) {
    World world;
    Body* a = MakeBody(world, BodyType::DynamicBody);
    Attach(a, Circle(FP::One), FP::One);
    Body* b = MakeBody(world, BodyType::DynamicBody, V(1, 0));
    Attach(b, Circle(FP::One), FP::One);
    QueryingFilter filter;
    filter.world = &world;
    world.SetContactFilter(&filter);
    EXPECT_NO_THROW(world.Step(Raw(1092), 8, 3));
    EXPECT_EQ(filter.innerCalls, 0);
    EXPECT_EQ(world.ContactCount(), 1);
    RecordingQuery query;
    world.QueryAABB(query, Region(V(-5, -5), V(5, 5)));
    // One report for each circle: queries work again once the step is over.
    EXPECT_EQ(query.Calls, 2);
}

} // namespace
