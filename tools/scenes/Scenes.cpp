/*
 * Sets up repeatable physics worlds and reduces their state to 64-bit hashes, so that two runs can
 * be compared bit for bit. A caller turns a name into a kind, takes a size and lets BuildScene
 * pick the builder, which hands over ownership of a fresh world. From then on StepScene advances
 * it, HashWorld digests the state and CombineHash chains the digests. Placement and speeds come
 * from loop indices and fixed-point constants, with no random numbers and no clock. Creation
 * order, shapes and constants are all part of a scene: changing one can change the hashes.
 */
#include "tools/scenes/Scenes.h"

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Fixture.h"
#include "platform/corelib/Exceptions.h"

namespace scenes {

using namespace physics;

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the value apart by shifts, lowest byte first, so the result does not depend on the byte
// order of the machine. The multiplication is meant to wrap modulo 2^64, which is well defined for
// unsigned integers.
std::uint64_t Fnv(std::uint64_t hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= kFnvPrime;
    }
    return hash;
}

// Hashes the raw integer, not a rounded or printed number, so a difference of one raw unit shows.
// Negative values convert modulo 2^64 and stay distinct.
std::uint64_t Bits(FP value) { return static_cast<std::uint64_t>(value.RawValue); }

Body* MakeBody(World& world, BodyType type, const FPVector2& position) {
    BodyDef def;
    def.BodyType = type;
    def.Position = position;
    return world.CreateBody(def);
}

// The definition holds only the shape's address. Builders pass locals, and some reshape the same
// object for the next call, so this relies on CreateFixture not reading that address after it
// returns.
Fixture* Attach(Body* body, const Shape& shape, FP density, FP friction) {
    FixtureDef def;
    def.Shape = &shape;
    def.Density = density;
    def.SetFriction(friction);
    return body->CreateFixture(def);
}

} // namespace

// Matches exactly, case included. On false, kind keeps the value it had, so a caller may preset a
// default. A new kind needs a branch here and a case in SceneName, DefaultSize and BuildScene.
bool ParseSceneKind(const std::string& text, SceneKind& kind) {
    if (text == "pyramid") {
        kind = SceneKind::Pyramid;
        return true;
    }
    if (text == "pile") {
        kind = SceneKind::Pile;
        return true;
    }
    if (text == "bullets") {
        kind = SceneKind::Bullets;
        return true;
    }
    if (text == "joints") {
        kind = SceneKind::Joints;
        return true;
    }
    if (text == "rope") {
        kind = SceneKind::Rope;
        return true;
    }
    if (text == "container") {
        kind = SceneKind::Container;
        return true;
    }
    return false;
}

const char* SceneName(SceneKind kind) {
    switch (kind) {
        case SceneKind::Pyramid:
            return "pyramid";
        case SceneKind::Pile:
            return "pile";
        case SceneKind::Bullets:
            return "bullets";
        case SceneKind::Joints:
            return "joints";
        case SceneKind::Rope:
            return "rope";
        case SceneKind::Container:
            return "container";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; BuildScene can
    // therefore still put a name in its error message.
    return "unknown";
}

// The unit differs by kind: 20 for the pyramid means rows, hence 20 * 21 / 2 = 210 boxes, while
// 300 for the pile is the number of bodies itself.
int DefaultSize(SceneKind kind) {
    switch (kind) {
        case SceneKind::Pyramid:
            return 20;
        case SceneKind::Pile:
            return 300;
        case SceneKind::Bullets:
            return 24;
        case SceneKind::Joints:
            return 12;
        case SceneKind::Rope:
            return 10;
        case SceneKind::Container:
            return 1000;
    }
    return 10;
}

std::unique_ptr<World> BuildScene(const SceneOptions& options) {
    switch (options.Kind) {
        case SceneKind::Pyramid:
            return BuildPyramid(options.Size);
        case SceneKind::Pile:
            return BuildPile(options.Size);
        case SceneKind::Bullets:
            return BuildBullets(options.Size);
        case SceneKind::Joints:
            return BuildJoints(options.Size);
        case SceneKind::Rope:
            // Leaves the switch for the throw below, which also catches values outside the
            // enumerators.
            break;
        case SceneKind::Container:
            return BuildContainer(options.Size);
    }
    throw corelib::ArgumentException(std::string("The ") + SceneName(options.Kind) + " scene has no world.", "options");
}

std::unique_ptr<World> BuildPyramid(int rows) {
    auto world = std::make_unique<World>();
    Body* ground = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);
    EdgeShape edge;
    edge.SetTwoSided(FPVector2(FP(-40), FP::Zero), FPVector2(FP(40), FP::Zero));
    Attach(ground, edge, FP::Zero, FP::FromDecimal(0.6));

    PolygonShape box;
    box.SetAsBox(FP::Half, FP::Half);
    const FP spacing = FP::FromDecimal(1.05);
    // With 20 rows the bottom one has 20 boxes from x0 = -(1.05 * 19) / 2 = -9.975, and the next
    // has 19 from -9.45, so each box straddles the gap between two below. The ground ends at x =
    // 40, which holds a bottom row of up to 76 boxes. Zero rows leave just the ground.
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        // Each row is centred; rows sit one box height apart.
        const FP x0 = -(spacing * (count - 1)) / 2;
        const FP y = FP::Half + FP(row);
        for (int i = 0; i < count; ++i) {
            Body* body = MakeBody(*world, BodyType::DynamicBody, FPVector2(x0 + spacing * i, y));
            Attach(body, box, FP::One, FP::FromDecimal(0.6));
        }
    }
    return world;
}

std::unique_ptr<World> BuildPile(int count) {
    auto world = std::make_unique<World>();
    Body* ground = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);
    // Chain edges collide on their right-hand side: the walls run so that
    // their solid faces point into the container.
    const std::vector<FPVector2> walls = {{FP(12), FP(30)}, {FP(12), FP(0)}, {FP(-12), FP(0)}, {FP(-12), FP(30)}};
    ChainShape container;
    // The two extra points are the neighbours before the first and after the last vertex. They
    // continue the walls straight up, so the chain's open ends are treated as if the wall went on.
    container.CreateChain(walls, static_cast<int>(walls.size()), FPVector2(FP(12), FP(31)),
                          FPVector2(FP(-12), FP(31)));
    Attach(ground, container, FP::Zero, FP::FromDecimal(0.5));

    CircleShape circle;
    circle.Radius = FP::FromDecimal(0.45);
    PolygonShape box;
    box.SetAsBox(FP::FromDecimal(0.4), FP::FromDecimal(0.4));
    PolygonShape triangle;
    const std::vector<FPVector2> corners = {
        {FP::FromDecimal(-0.5), FP::FromDecimal(-0.4)},
        {FP::FromDecimal(0.5), FP::FromDecimal(-0.4)},
        {FP::Zero, FP::FromDecimal(0.5)}};
    triangle.Set(corners, 3);
    const Shape* shapes[] = {&circle, &box, &triangle};

    constexpr int perRow = 20;
    // Body 25 lands in column 5 of row 1, at x = -10 + 5 + 0.5 = -4.5 and y = 2 + 1 + 0.5 = 3.5,
    // and is a box because 25 % 3 is 1. The widest row spans x = -10 to 9.5, inside the walls at
    // 12. Up to 560 bodies (28 rows) start below the wall tops at y = 30.
    for (int i = 0; i < count; ++i) {
        const int column = i % perRow;
        const int row = i / perRow;
        // Odd rows are shifted so that the bodies do not stack in columns.
        const FP x = FP(-10) + FP(column) + (row % 2 == 1 ? FP::Half : FP::Zero);
        const FP y = FP(2) + FP(row) + FP::Half;
        Body* body = MakeBody(*world, BodyType::DynamicBody, FPVector2(x, y));
        Attach(body, *shapes[i % 3], FP::One, FP::FromDecimal(0.4));
    }
    return world;
}

std::unique_ptr<World> BuildShiftedPile(int k) {
    auto world = BuildPile(300);
    // The product is taken in 64 bits, so a large k does not overflow int. A k of 0 gives the
    // plain pile, and a negative k shifts to the left.
    const FPVector2 shift(FP::FromRaw(37 * static_cast<std::int64_t>(k)), FP::Zero);
    for (auto* node = world->BodyList().First(); node != nullptr; node = node->Next()) {
        Body* body = node->Value();
        // The container is a static body in the same list. Moving it along with the pile would
        // keep the relative start unchanged and defeat the shift.
        if (body->BodyType() != BodyType::DynamicBody) continue;
        body->SetTransform(body->GetPosition() + shift, body->GetAngle());
    }
    return world;
}

std::unique_ptr<World> BuildContainer(int count) {
    auto world = std::make_unique<World>();
    // 50 rows deep: 20 columns for 1,000 bodies.
    const int columns = count >= 100 ? count / 50 : 2;
    // Rounds up so that a partly filled last row counts towards the height. There are never fewer
    // than 2 columns, so the division is defined. Since count / 50 drops the remainder, 120 bodies
    // still get 2 columns and stand 60 rows deep.
    const int rows = (count + columns - 1) / columns;
    const FP pitch = FP::FromDecimal(1.1);
    // For 1,000 bodies the half width is 1.1 * 20 / 2 + 0.5 = 11.5. The rightmost shifted body is
    // centred at 10.45 + 0.275 = 10.725 and reaches 11.225, so nothing starts inside a wall. The
    // height of 61 likewise clears the top body, which ends at 55.4.
    const FP halfWidth = (pitch * columns) / 2 + FP::Half;
    const FP height = pitch * rows + FP(6);

    Body* ground = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);
    const FPVector2 corners[] = {{-halfWidth, FP::Zero}, {halfWidth, FP::Zero}, {halfWidth, height}, {-halfWidth, height}};
    EdgeShape side;
    for (int i = 0; i < 4; ++i) {
        // The modulo joins the last corner back to the first, closing the box. The edges are
        // two-sided, so the winding of the corners does not matter here, unlike the chain in
        // BuildPile.
        side.SetTwoSided(corners[i], corners[(i + 1) % 4]);
        Attach(ground, side, FP::Zero, FP::FromDecimal(0.6));
    }

    PolygonShape box;
    box.SetAsBox(FP::Half, FP::Half);
    CircleShape circle;
    circle.Radius = FP::Half;
    const FP x0 = -(pitch * (columns - 1)) / 2;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Odd rows are shifted a quarter pitch so that the bodies do not stack in columns.
        const FP x = x0 + pitch * column + (row % 2 == 1 ? pitch / 4 : FP::Zero);
        const FP y = FP::One + pitch * row;
        Body* body = MakeBody(*world, BodyType::DynamicBody, FPVector2(x, y));
        // Both arms are cast to the base class because the conditional operator needs one common
        // type, and the two shape classes do not convert to each other.
        Attach(body, i % 2 == 0 ? static_cast<const Shape&>(box) : static_cast<const Shape&>(circle), FP::One,
               FP::FromDecimal(0.6));
    }
    return world;
}

std::unique_ptr<World> BuildBullets(int count) {
    auto world = std::make_unique<World>();
    Body* ground = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);
    // A floor and two thin walls, each a single edge. A projectile crosses
    // several times a wall's width in one step.
    EdgeShape edge;
    edge.SetTwoSided(FPVector2(FP(-40), FP::Zero), FPVector2(FP(40), FP::Zero));
    Attach(ground, edge, FP::Zero, FP::FromDecimal(0.6));
    for (const int x : {20, -20}) {
        edge.SetTwoSided(FPVector2(FP(x), FP::Zero), FPVector2(FP(x), FP(100)));
        Attach(ground, edge, FP::Zero, FP::FromDecimal(0.6));
    }

    // A thin dynamic plank standing in the path of the low shots to the right.
    PolygonShape plank;
    plank.SetAsBox(FP::FromDecimal(0.05), FP(2));
    Body* plankBody = MakeBody(*world, BodyType::DynamicBody, FPVector2(FP(15), FP(2)));
    Attach(plankBody, plank, FP(5), FP::FromDecimal(0.6));

    // A small stack between the two firing positions.
    PolygonShape box;
    box.SetAsBox(FP::Half, FP::Half);
    for (int column = 0; column < 2; ++column) {
        for (int level = 0; level < 4; ++level) {
            Body* body = MakeBody(*world, BodyType::DynamicBody,
                                  FPVector2(FP(column) * FP::FromDecimal(1.1) - FP::Half, FP::Half + FP(level)));
            Attach(body, box, FP::One, FP::FromDecimal(0.6));
        }
    }

    CircleShape shot;
    shot.Radius = FP::FromDecimal(0.1);
    PolygonShape slug;
    slug.SetAsBox(FP::FromDecimal(0.15), FP::FromDecimal(0.15));
    // Shot 7 is odd and goes left: it starts at x = -6 - 1 = -7 and y = 0.5 with velocity (-(120 +
    // 315), 0) = (-435, 0). It is a bullet since 7 % 3 is 1, and a slug since 7 % 4 is 3. Starting
    // 6 to 8 units out, shots leave the central stack behind them.
    for (int i = 0; i < count; ++i) {
        // Even shots go right, odd ones left; speeds rise up to past the
        // per-step translation limit, heights cycle over the walls.
        const int direction = i % 2 == 0 ? 1 : -1;
        const FP x = FP(6 * direction) + FP(direction * (i % 3));
        const FP y = FP::Half + FP(i % 7) * FP::FromDecimal(1.3);
        BodyDef def;
        def.BodyType = BodyType::DynamicBody;
        def.Position = FPVector2(x, y);
        def.LinearVelocity = FPVector2(FP(direction * (120 + 45 * i)), FP(i % 5) - FP(2));
        // Every third projectile is an ordinary dynamic body.
        def.Bullet = i % 3 != 2;
        Body* body = world->CreateBody(def);
        Attach(body, i % 4 == 3 ? static_cast<const Shape&>(slug) : static_cast<const Shape&>(shot), FP(2),
               FP::FromDecimal(0.3));
    }
    return world;
}

// The time step is a raw constant instead of a measured interval, which keeps runs comparable.
// Changing any of the three arguments changes the trajectories and with them the hashes.
void StepScene(World& world) { world.Step(FP::FromRaw(1092), 8, 3); }

// Velocities are included so that worlds which agree in position but are about to drift apart
// already differ. The walk covers static bodies too, and the fold depends on order: the same
// bodies listed differently give another hash. An empty world yields the starting constant.
std::uint64_t HashWorld(const World& world) {
    std::uint64_t hash = kFnvOffset;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        const Body* body = node->Value();
        hash = Fnv(hash, Bits(body->Transform.Position.X));
        hash = Fnv(hash, Bits(body->Transform.Position.Y));
        hash = Fnv(hash, Bits(body->Sweep.A));
        hash = Fnv(hash, Bits(body->LinearVelocity.X));
        hash = Fnv(hash, Bits(body->LinearVelocity.Y));
        hash = Fnv(hash, Bits(body->AngularVelocity));
    }
    return hash;
}

// Because each result feeds the next, a run that strays for one step and then returns still ends
// with a different total. Hashes must be folded in step order, from the same starting value in
// every run compared.
std::uint64_t CombineHash(std::uint64_t running, std::uint64_t stepHash) { return Fnv(running, stepHash); }

// Walks the whole list on each call and does not filter by type, so a static body counts whenever
// IsAwake reports true for it.
int AwakeBodyCount(const World& world) {
    int awake = 0;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        if (node->Value()->IsAwake()) ++awake;
    }
    return awake;
}

} // namespace scenes
