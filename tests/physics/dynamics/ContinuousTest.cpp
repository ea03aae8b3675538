// The continuous phase: fast bodies stop at thin obstacles instead of passing
// through them between two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DynamicsTestSupport.h"

namespace {

using namespace dyntest;

constexpr FP kDt = FP::FromRaw(1092);  // 1/60 s

void StepWorld(World& world) { world.Step(kDt, 8, 3); }

// A thin two-sided wall along x = 0, from y = -2 to y = 2.
Body* MakeWall(World& world) {
    Body* wall = MakeBody(world, BodyType::StaticBody);
    Attach(wall, Edge(V(0, -2), V(0, 2)));
    return wall;
}

Body* Fire(World& world, const Shape& shape, bool bullet, const FPVector2& from, FP speed) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = from;
    def.LinearVelocity = FPVector2(speed, FP::Zero);
    def.Bullet = bullet;
    Body* body = world.CreateBody(def);
    Attach(body, shape, FP::One);
    return body;
}

struct ShotCase {
    const char* name;
    bool bullet;
    bool box;
    int speed;  // units per second; 1200 is past the 10-unit per-step clamp
};

class ShotAtStaticWall : public testing::TestWithParam<ShotCase> {};

// Runs 60 steps and returns the largest x the projectile's centre ended a step at.
FP FarthestX(const ShotCase& shot, bool continuous) {
    World world(FPVector2::Zero);
    world.ContinuousPhysics = continuous;
    MakeWall(world);
    const CircleShape circle = Circle(FP::FromDecimal(0.1));
    const PolygonShape box = Box(FP::FromDecimal(0.1), FP::FromDecimal(0.1));
    const Shape& shape = shot.box ? static_cast<const Shape&>(box) : static_cast<const Shape&>(circle);
    Body* body = Fire(world, shape, shot.bullet, FPVector2(FP::FromDecimal(-1.5), FP::Zero), FP(shot.speed));
    FP farthest = FP::MinValue;
    for (int i = 0; i < 60; ++i) {
        StepWorld(world);
        farthest = FPMath::Max(farthest, body->GetPosition().X);
    }
    return farthest;
}

TEST_P(ShotAtStaticWall, NeverEndsAStepOnTheFarSide) {
    const ShotCase& shot = GetParam();
    // Without the continuous phase the same shot passes the wall, so the
    // setup really crosses it between two steps.
    EXPECT_GT(FarthestX(shot, false), FP::Zero);
    const FP farthest = FarthestX(shot, true);
    EXPECT_LT(farthest, -FP::FromDecimal(0.09)) << farthest.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, ShotAtStaticWall,
    testing::Values(ShotCase{"BulletCircle60", true, false, 60}, ShotCase{"BulletCircle240", true, false, 240},
                    ShotCase{"BulletCircle590", true, false, 590}, ShotCase{"BulletCircle1200", true, false, 1200},
                    ShotCase{"BulletBox400", true, true, 400}, ShotCase{"OrdinaryCircle120", false, false, 120},
                    ShotCase{"OrdinaryBox300", false, true, 300}, ShotCase{"OrdinaryBox1200", false, true, 1200}),
    [](const testing::TestParamInfo<ShotCase>& param) { return std::string(param.param.name); });

// Fast bodies against tilted, long and wide static surfaces: a box of
// half-size 0.1 (continuous against static bodies) and a bullet circle of
// radius 0.1, fired straight at the surface from 2 units in front of it.
struct Surface {
    std::string name;
    double ax, ay, bx, by;  // the face; the projectile comes from the left of a -> b
    bool box;               // a static box behind the face instead of an edge
};

// The signed distance of p in front of the face, in units.
double InFront(const Surface& s, const FPVector2& p) {
    const double ex = s.bx - s.ax, ey = s.by - s.ay;
    return ((p.X.AsDouble() - s.ax) * -ey + (p.Y.AsDouble() - s.ay) * ex) / std::hypot(ex, ey);
}

void Build(World& world, const Surface& s) {
    Body* ground = MakeBody(world, BodyType::StaticBody);
    if (!s.box) {
        Attach(ground, Edge(FPVector2(FP::FromDecimal(s.ax), FP::FromDecimal(s.ay)),
                            FPVector2(FP::FromDecimal(s.bx), FP::FromDecimal(s.by))));
        return;
    }
    // Horizontal, 1 unit thick, its top face the surface.
    PolygonShape slab;
    slab.SetAsBox(FP::FromDecimal((s.bx - s.ax) / 2), FP::Half,
                  FPVector2(FP::FromDecimal((s.ax + s.bx) / 2), FP::FromDecimal(s.ay - 0.5)), FP::Zero);
    Attach(ground, slab);
}

// Boxes (continuous against static bodies) and a bullet circle, from 0.05 to
// 0.5 across and from 0.01 to 1000 in mass, fired straight at tilted, long
// and wide static surfaces from 2 units in front of them.
TEST(Continuous, FastBodiesNeverEndAStepBehindTiltedLongOrWideSurfaces) {
    std::vector<Surface> surfaces;
    for (int degrees = 0; degrees <= 90; degrees += 15) {
        const double a = degrees * 3.14159265358979 / 180;
        surfaces.push_back({"edge of 10 at " + std::to_string(degrees) + " degrees", 5 * std::cos(a), 5 * std::sin(a),
                            -5 * std::cos(a), -5 * std::sin(a), false});
    }
    surfaces.push_back({"edge of 400", 400, 0, 0, 0, false});
    surfaces.push_back({"edge of 1500", 1500, 0, 0, 0, false});
    surfaces.push_back({"box ground 1000 wide", -500, 0, 500, 0, true});
    surfaces.push_back({"box ground 150 wide", -75, 0, 75, 0, true});

    const CircleShape circle = Circle(FP::FromDecimal(0.1));
    const PolygonShape box = Box(FP::FromDecimal(0.1), FP::FromDecimal(0.1));
    const PolygonShape small = Box(FP::FromDecimal(0.05), FP::FromDecimal(0.05));
    const PolygonShape large = Box(FP::Half, FP::Half);
    struct Projectile {
        const char* name;
        const Shape* shape;
        FP density;
        bool bullet;
        double half;  // half its width
    };
    const Projectile projectiles[] = {
        {"box", &box, FP::One, false, 0.1},
        {"bullet circle", &circle, FP::One, true, 0.1},
        {"box of mass 0.01", &small, FP::One, false, 0.05},
        {"box of mass 1000", &large, FP(1000), false, 0.5},
    };
    for (const Surface& s : surfaces) {
        const double ex = s.bx - s.ax, ey = s.by - s.ay;
        const double nx = -ey / std::hypot(ex, ey), ny = ex / std::hypot(ex, ey);
        for (const double along : {0.07, 0.25, 0.5, 0.93}) {
            for (const int speed : {50, 300, 1000}) {
                for (const Projectile& projectile : projectiles) {
                    // Aimed at a face, not at an end it could slip around.
                    if (std::min(along, 1 - along) * std::hypot(ex, ey) < 2 * projectile.half) continue;
                    SCOPED_TRACE(testing::Message() << s.name << ", " << along << " along, " << speed << " units/s, "
                                                    << projectile.name);
                    World world(FPVector2::Zero);
                    Build(world, s);
                    BodyDef def;
                    def.BodyType = BodyType::DynamicBody;
                    def.Bullet = projectile.bullet;
                    def.Position = FPVector2(FP::FromDecimal(s.ax + along * ex + 2 * nx),
                                             FP::FromDecimal(s.ay + along * ey + 2 * ny));
                    def.LinearVelocity = FPVector2(FP::FromDecimal(-speed * nx), FP::FromDecimal(-speed * ny));
                    Body* body = world.CreateBody(def);
                    Attach(body, *projectile.shape, projectile.density);
                    double closest = 1e9;
                    for (int i = 0; i < 20; ++i) {
                        StepWorld(world);
                        closest = std::min(closest, InFront(s, body->GetPosition()));
                    }
                    EXPECT_GT(closest, 0.025);
                }
            }
        }
    }
}

// A bullet against a thin free dynamic plank: only the bullet flag makes the
// pair take part; an ordinary body passes through.
FP GapAfterShot(bool bullet, FP& plankSpeed) {
    World world(FPVector2::Zero);
    Body* plank = MakeBody(world, BodyType::DynamicBody, V(0, 0));
    Attach(plank, Box(FP::FromDecimal(0.05), FP(1)), FP(10));
    const CircleShape shot = Circle(FP::FromDecimal(0.05));
    Body* body = Fire(world, shot, bullet, V(-2, 0), FP(300));
    FP smallestGap = FP::MaxValue;
    for (int i = 0; i < 30; ++i) {
        StepWorld(world);
        smallestGap = FPMath::Min(smallestGap, plank->GetPosition().X - body->GetPosition().X);
    }
    plankSpeed = plank->LinearVelocity.X;
    return smallestGap;
}

TEST(Continuous, BulletIsStoppedByAThinDynamicBox) {
    FP plankSpeed;
    const FP gap = GapAfterShot(true, plankSpeed);
    EXPECT_GT(gap, FP::FromDecimal(0.09)) << gap.ToString();
    EXPECT_GT(plankSpeed, FP::Zero);  // the hit pushed the plank

    // Two ordinary dynamic bodies never produce an event: the shot tunnels.
    EXPECT_LT(GapAfterShot(false, plankSpeed), FP::Zero);
}

class DisablingListener : public IContactListener {
public:
    void BeginContact(Contact*) override {}
    void EndContact(Contact*) override {}
    void PreSolve(Contact* c, const Manifold&) override { c->SetEnabled(false); }
    void PostSolve(Contact*, const ContactImpulse&) override {}
};

TEST(Continuous, ContactDisabledByPreSolveLetsTheBulletThrough) {
    World world(FPVector2::Zero);
    DisablingListener listener;
    world.SetContactListener(&listener);
    MakeWall(world);
    const CircleShape shot = Circle(FP::FromDecimal(0.1));
    Body* body = Fire(world, shot, true, V(-1, 0), FP(240));
    for (int i = 0; i < 10; ++i) StepWorld(world);
    EXPECT_GT(body->GetPosition().X, FP(10));
    EXPECT_EQ(body->LinearVelocity.X, FP(240));
}

// A pair that cannot produce an event becomes able to: the shot is made a
// bullet (against a thin free plank), or the static wall it flies at stops
// being a sensor (the shot is a bullet from the start). The change comes
// between two steps, after the pair's contact exists, or from the callback of
// another impact in the very continuous phase in which the shot crosses.
struct LateCase {
    const char* name;
    bool sensorWall;
    bool fromCallback;
};

class LateCandidate : public testing::TestWithParam<LateCase> {};

class ChangeOnImpact : public IContactListener {
public:
    Fixture* trigger = nullptr;
    std::function<void()> change;
    void BeginContact(Contact* c) override {
        if ((c->FixtureA == trigger || c->FixtureB == trigger) && change) std::exchange(change, nullptr)();
    }
    void EndContact(Contact*) override {}
    void PreSolve(Contact*, const Manifold&) override {}
    void PostSolve(Contact*, const ContactImpulse&) override {}
};

// The smallest lead of the obstacle's centre over the shot's in six steps:
// negative when the shot got through.
FP LeadOverShot(const LateCase& late, bool changed) {
    World world(FPVector2::Zero);
    Body* obstacle;
    Fixture* obstacleFixture;
    if (late.sensorWall) {
        obstacle = MakeBody(world, BodyType::StaticBody);
        FixtureDef def;
        const EdgeShape edge = Edge(V(0, -2), V(0, 2));
        def.Shape = &edge;
        def.IsSensor = true;
        obstacleFixture = obstacle->CreateFixture(def);
    } else {
        obstacle = MakeBody(world, BodyType::DynamicBody);
        obstacleFixture = Attach(obstacle, Box(FP::FromDecimal(0.05), FP(1)), FP(10));
    }
    const CircleShape small = Circle(FP::FromDecimal(0.05));
    // 5 units a step: the shot crosses x = 0 in the third step.
    Body* shot = Fire(world, small, late.sensorWall, V(-12, 0), FP(300));

    // A bullet far away that hits its own wall in that same step.
    Body* far = MakeBody(world, BodyType::StaticBody);
    Attach(far, Edge(V(0, 48), V(0, 52)));
    const Body* trigger = Fire(world, small, true, FPVector2(FP::FromDecimal(-12.5), FP(50)), FP(300));

    auto change = [&] {
        if (late.sensorWall) obstacleFixture->SetIsSensor(false); else shot->SetIsBullet(true);
    };
    ChangeOnImpact listener;
    listener.trigger = trigger->FixtureList().front().get();
    if (changed && late.fromCallback) listener.change = change;
    world.SetContactListener(&listener);

    FP lead = FP::MaxValue;
    for (int i = 0; i < 6; ++i) {
        StepWorld(world);
        if (i == 0 && changed && !late.fromCallback) {
            const auto& edges = shot->ContactEdges;
            EXPECT_TRUE(edges.First() != nullptr && edges.First()->Value()->Other == obstacle);
            change();
        }
        lead = FPMath::Min(lead, obstacle->GetPosition().X - shot->GetPosition().X);
    }
    EXPECT_TRUE(!changed || !late.fromCallback || !listener.change) << "the trigger never hit";
    return lead;
}

TEST_P(LateCandidate, TakesPartFromTheChangeOn) {
    const LateCase& late = GetParam();
    EXPECT_LT(LeadOverShot(late, false), FP::Zero);
    // Stopped in front of the obstacle: most of the shot's radius away.
    const FP lead = LeadOverShot(late, true);
    EXPECT_GT(lead, FP::FromDecimal(0.04)) << lead.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LateCandidate,
    testing::Values(LateCase{"BulletBetweenSteps", false, false}, LateCase{"BulletFromImpactCallback", false, true},
                    LateCase{"SensorOffBetweenSteps", true, false}, LateCase{"SensorOffFromImpactCallback", true, true}),
    [](const testing::TestParamInfo<LateCase>& param) { return std::string(param.param.name); });

// A contact whose time of impact was found earlier in the phase keeps it when
// a callback rebuilds the candidates, even if its pair could no longer
// produce a new one: the search reads cached times of every contact. Here the
// shot stops being a bullet (and a bystander becomes one) from the callback of
// an earlier impact in the step in which the shot crosses a thin plank.
TEST(Continuous, ACachedImpactSurvivesARebuildOfTheCandidates) {
    const auto lead = [](bool rebuild) {
        World world(FPVector2::Zero);
        Body* plank = MakeBody(world, BodyType::DynamicBody);
        Attach(plank, Box(FP::FromDecimal(0.05), FP(1)), FP(10));
        const CircleShape small = Circle(FP::FromDecimal(0.05));
        Body* shot = Fire(world, small, true, V(-12, 0), FP(300));  // crosses x = 0 at about 0.38 of step 3
        Body* far = MakeBody(world, BodyType::StaticBody);
        Attach(far, Edge(V(0, 48), V(0, 52)));
        const Body* trigger = Fire(world, small, true, FPVector2(FP::FromDecimal(-11.5), FP(50)), FP(300));  // at 0.29
        Body* bystander = MakeBody(world, BodyType::DynamicBody, V(100, 100));
        Attach(bystander, small, FP::One);
        ChangeOnImpact listener;
        listener.trigger = trigger->FixtureList().front().get();
        if (rebuild) {
            listener.change = [&] {
                shot->SetIsBullet(false);
                bystander->SetIsBullet(true);
            };
        }
        world.SetContactListener(&listener);
        FP smallest = FP::MaxValue;
        for (int i = 0; i < 6; ++i) {
            StepWorld(world);
            smallest = FPMath::Min(smallest, plank->GetPosition().X - shot->GetPosition().X);
        }
        EXPECT_TRUE(!rebuild || !listener.change) << "the trigger never hit";
        return smallest;
    };
    EXPECT_GT(lead(false), FP::FromDecimal(0.04));
    EXPECT_GT(lead(true), FP::FromDecimal(0.04));
}

// Two bullets reach their walls in the same step; a far body only falls.
struct SubStepScene {
    World world;
    Body* near;
    Body* far;
    Body* faller;

    explicit SubStepScene(bool subStepping) {
        world.SubStepping = subStepping;
        Body* walls = MakeBody(world, BodyType::StaticBody);
        Attach(walls, Edge(V(0, -2), V(0, 2)));
        Attach(walls, Edge(V(0, 8), V(0, 12)));
        const CircleShape shot = Circle(FP::FromDecimal(0.1));
        near = Fire(world, shot, true, FPVector2(FP::FromDecimal(-1.2), FP::Zero), FP(60));
        far = Fire(world, shot, true, FPVector2(FP::FromDecimal(-1.3), FP(10)), FP(60));
        faller = MakeBody(world, BodyType::DynamicBody, V(100, 100));
        Attach(faller, Circle(FP::One), FP::One);
    }
};

TEST(Continuous, SubSteppingEndsTheStepAfterOneEvent) {
    SubStepScene plain(false);
    for (int i = 0; i < 2; ++i) StepWorld(plain.world);
    EXPECT_LT(plain.near->GetPosition().X, FP::Zero);
    EXPECT_LT(plain.far->GetPosition().X, FP::Zero);

    SubStepScene sub(true);
    StepWorld(sub.world);
    EXPECT_LT(sub.near->GetPosition().X, FP::Zero);
    EXPECT_LT(sub.far->GetPosition().X, FP::Zero);

    // Step 2 has both events; only the earlier (the nearer bullet) is taken.
    StepWorld(sub.world);
    EXPECT_LT(sub.near->GetPosition().X, FP::Zero);
    EXPECT_GT(sub.far->GetPosition().X, FP::Zero);

    // The next step skips the island phase: the faller's velocity stands
    // still while the second event is resolved.
    const FP fallSpeed = sub.faller->LinearVelocity.Y;
    StepWorld(sub.world);
    EXPECT_EQ(sub.faller->LinearVelocity.Y, fallSpeed);
    EXPECT_LT(sub.far->GetPosition().X, FP::Zero);

    // Once a continuous phase finds nothing, stepping is whole again.
    bool fallingAgain = false;
    for (int i = 0; i < 10 && !fallingAgain; ++i) {
        const FP before = sub.faller->LinearVelocity.Y;
        StepWorld(sub.world);
        fallingAgain = sub.faller->LinearVelocity.Y < before;
        EXPECT_LT(sub.near->GetPosition().X, FP::Zero);
        EXPECT_LT(sub.far->GetPosition().X, FP::Zero);
    }
    EXPECT_TRUE(fallingAgain);
}

} // namespace

namespace {

class CountingListener : public RecordingListener {
public:
    int postSolves = 0;
    int largestBatch = 0;
    int batch = 0;
    // Each island's contacts are updated (pre-solve) before it is solved.
    void PreSolve(Contact*, const Manifold&) override { batch = 0; }
    void PostSolve(Contact*, const ContactImpulse&) override {
        ++postSolves;
        ++batch;
        largestBatch = std::max(largestBatch, batch);
    }
};

TEST(Continuous, ImpactIslandTakesAtMostThirtyTwoContacts) {
    // A wide bullet lands flat on 40 separate static pieces at once: every
    // piece touches it at the moment of impact.
    World world;
    const PolygonShape piece = Box(FP::Half, FP::Half);
    for (int i = 0; i < 40; ++i) MakeBody(world, BodyType::StaticBody, V(i - 20, 0))->CreateFixture(&piece, FP::Zero);
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Bullet = true;
    def.Position = V(0, 3);
    def.LinearVelocity = V(0, -300);
    Body* bullet = world.CreateBody(def);
    Attach(bullet, Box(FP(21), FP::Half), FP::One);
    CountingListener listener;
    world.SetContactListener(&listener);

    // The impact step has no discrete contacts yet: each batch of post-solve
    // reports is one impact island.
    StepWorld(world);
    EXPECT_EQ(listener.largestBatch, 32);
    // That island stops the bullet flat on its 32 pieces, so no second event
    // is needed for the 8 left out, and none of them is passed; it then rests
    // level on the row, its face a skin's width above the pieces.
    EXPECT_EQ(listener.postSolves, 32);
    EXPECT_LT(FPMath::Abs(bullet->LinearVelocity.Y), FP::FromDecimal(0.01));
    EXPECT_GT(bullet->GetPosition().Y, FP::One);
    for (int i = 0; i < 30; ++i) StepWorld(world);
    EXPECT_LT(FPMath::Abs(bullet->LinearVelocity.Y), FP::FromDecimal(0.001));
    EXPECT_LT(FPMath::Abs(bullet->GetAngle()), FP::FromDecimal(0.001));
    EXPECT_GT(bullet->GetPosition().Y, FP::One);
    EXPECT_LT(bullet->GetPosition().Y, FP::FromDecimal(1.03));
}

} // namespace
