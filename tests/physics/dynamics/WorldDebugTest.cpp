// The world's debug draw through a recording drawer, and its dump text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynamicsTestSupport.h"
#include "physics/common/DumpLogger.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace {

using namespace dyntest;

// Alpha comes first, so the opaque static body colour reads "255,127,230,127": alpha 255, then
// red, green and blue.
std::string Rgb(const Color& c) { return corelib::Format("{0},{1},{2},{3}", c.A(), c.R(), c.G(), c.B()); }
std::string Pt(const FPVector2& p) { return corelib::Format("({0} {1})", p.X, p.Y); }

// Turns each drawing call into one line of text, so a test can compare the whole sequence, order
// included, with a list of strings. OnDraw, when set, runs inside the call and lets a test act on
// the world in the middle of a draw.
class RecordingDrawer : public IDrawer {
public:
    DrawFlag flags = DrawFlag::None;
    int flagReads = 0;
    std::vector<std::string> Calls;
    std::function<void()> OnDraw;

    DrawFlag Flags() const override {
        // Flags() is const in the interface, so the counter needs the cast. That is defined
        // behaviour as long as the drawer object itself isn't declared const.
        ++const_cast<RecordingDrawer*>(this)->flagReads;
        return flags;
    }
    void SetFlags(DrawFlag value) override { flags = value; }
    void DrawPolygon(std::span<const FPVector2> v, int count, const Color& c) override {
        Record(corelib::Format("polygon {0} {1}", count, Rgb(c)), v, count);
    }
    void DrawSolidPolygon(std::span<const FPVector2> v, int count, const Color& c) override {
        Record(corelib::Format("solidpolygon {0} {1}", count, Rgb(c)), v, count);
    }
    void DrawCircle(const FPVector2& center, FP radius, const Color& c) override {
        Add(corelib::Format("circle {0} {1} {2}", Pt(center), radius, Rgb(c)));
    }
    void DrawSolidCircle(const FPVector2& center, FP radius, const FPVector2& axis, const Color& c) override {
        Add(corelib::Format("solidcircle {0} {1} {2} {3}", Pt(center), radius, Pt(axis), Rgb(c)));
    }
    void DrawSegment(const FPVector2& p1, const FPVector2& p2, const Color& c) override {
        Add(corelib::Format("segment {0} {1} {2}", Pt(p1), Pt(p2), Rgb(c)));
    }
    void DrawTransform(const Transform& xf) override { Add(corelib::Format("transform {0}", Pt(xf.Position))); }
    void DrawPoint(const FPVector2& p, FP size, const Color& c) override {
        Add(corelib::Format("point {0} {1} {2}", Pt(p), size, Rgb(c)));
    }

private:
    void Add(std::string call) {
        // Stored before OnDraw runs, so the callback finds its own call at the end of Calls.
        Calls.push_back(std::move(call));
        if (OnDraw) OnDraw();
    }
    void Record(std::string head, std::span<const FPVector2> v, int count) {
        // count, not the length of the span, decides how many vertices are written, so it must not
        // exceed v.size().
        for (int i = 0; i < count; ++i) head += " " + Pt(v[static_cast<std::size_t>(i)]);
        Add(std::move(head));
    }
};

Body* AddBody(World& world, BodyType type, const FPVector2& at, const Shape& shape, FP density) {
    Body* body = MakeBody(world, type, at);
    Attach(body, shape, density);
    return body;
}

TEST(WorldDebugDraw, EachBodyStateHasItsColour) {
    World world;
    const CircleShape circle = Circle(FP::One);
    // Created oldest first; drawn newest first.
    AddBody(world, BodyType::DynamicBody, V(0, 0), circle, FP::One);          // awake
    Body* asleep = AddBody(world, BodyType::DynamicBody, V(3, 0), circle, FP::One);
    // No step follows that could wake the body again, so the draw sees it asleep.
    asleep->SetIsAwake(false);
    AddBody(world, BodyType::KinematicBody, V(6, 0), circle, FP::One);
    AddBody(world, BodyType::StaticBody, V(9, 0), circle, FP::Zero);
    Body* disabled = AddBody(world, BodyType::DynamicBody, V(12, 0), circle, FP::One);
    disabled->SetIsEnabled(false);
    Body* massless = AddBody(world, BodyType::DynamicBody, V(15, 0), circle, FP::Zero);
    massless->SetIsEnabled(false);  // no mass wins over disabled

    RecordingDrawer drawer;
    drawer.flags = DrawFlag::DrawShape;
    world.SetDrawer(&drawer);
    world.DebugDraw();

    // x falls from 15 to 0 because the list runs from the newest body to the oldest. The axis is
    // (1 0) throughout, as no body is rotated.
    const std::vector<std::string> expected = {
        "solidcircle (15 0) 1 (1 0) 255,255,0,0",     "solidcircle (12 0) 1 (1 0) 255,128,128,77",
        "solidcircle (9 0) 1 (1 0) 255,127,230,127",  "solidcircle (6 0) 1 (1 0) 255,127,127,230",
        "solidcircle (3 0) 1 (1 0) 255,153,153,153",  "solidcircle (0 0) 1 (1 0) 255,230,179,179"};
    EXPECT_EQ(drawer.Calls, expected);
    EXPECT_EQ(drawer.flagReads, 1);
}

TEST(WorldDebugDraw, ShapesAreDrawnByKind) {
    World world;
    Body* body = MakeBody(world, BodyType::StaticBody, V(1, 2));
    // A two-sided edge shows as its segment plus a point of size 4 at both ends. The body adds (1,
    // 2), so (0, 0)-(2, 0) becomes (1 2)-(3 2).
    Attach(body, Edge(V(0, 0), V(2, 0)));
    EdgeShape oneSided;
    // The middle two vertices are the edge, the outer two its neighbours. The expected list has
    // just the segment (1 7)-(3 7) for it: no points, and nothing for the neighbours.
    oneSided.SetOneSided(V(-1, 5), V(0, 5), V(2, 5), V(3, 5));
    Attach(body, oneSided);
    Attach(body, Chain(1));
    PolygonShape triangle;
    const std::vector<FPVector2> corners = {V(0, 0), V(2, 0), V(0, 2)};
    triangle.Set(corners, 3);
    Attach(body, triangle);

    RecordingDrawer drawer;
    drawer.flags = DrawFlag::DrawShape;
    world.SetDrawer(&drawer);
    world.DebugDraw();

    const std::string c = "255,127,230,127";
    // The polygon in its stored vertex order, moved by the body.
    std::string polygon = "solidpolygon 3 " + c;
    // Built from triangle.Vertices and not from corners, so the test doesn't depend on the order
    // in which Set stores them.
    for (int i = 0; i < triangle.Count; ++i) polygon += " " + Pt(triangle.Vertices[i] + V(1, 2));
    const std::vector<std::string> expected = {
        "segment (1 2) (3 2) " + c, "point (1 2) 4 " + c, "point (3 2) 4 " + c,
        "segment (1 7) (3 7) " + c,
        "segment (0 2) (1 2) " + c, "segment (1 2) (2 2) " + c,
        polygon};
    EXPECT_EQ(drawer.Calls, expected);
}

TEST(WorldDebugDraw, FlagsSelectWhatIsDrawnInAFixedOrder) {
    World world;
    Body* ground = AddBody(world, BodyType::StaticBody, V(0, 0), Box(FP(2), FP::One), FP::Zero);
    AddBody(world, BodyType::DynamicBody, V(0, 2), Box(FP::One, FP::One), FP::One);
    // 1092 / 65536 is about 0.0167, one sixtieth. The step creates the contact that the pair
    // drawing needs.
    world.Step(Raw(1092), 8, 3);
    ASSERT_EQ(world.ContactCount(), 1);
    // Added after the step, so it is the newest body: its circle comes first, at Calls[0], and its
    // centre of mass is the first of the three, at Calls[6]. Being disabled, it gets no box.
    Body* disabled = AddBody(world, BodyType::DynamicBody, V(10, 10), Circle(FP::One), FP::One);
    disabled->SetIsEnabled(false);
    (void)ground;

    RecordingDrawer drawer;
    world.SetDrawer(&drawer);

    // No flags: only the flags are read.
    world.DebugDraw();
    EXPECT_TRUE(drawer.Calls.empty());
    EXPECT_EQ(drawer.flagReads, 1);

    drawer.flags = DrawFlag::DrawShape | DrawFlag::DrawJoint | DrawFlag::DrawPair | DrawFlag::DrawAABB |
                   DrawFlag::DrawCenterOfMass | DrawFlag::DrawContactPoint;
    world.DebugDraw();
    std::vector<std::string> kinds;
    for (const std::string& call : drawer.Calls) kinds.push_back(call.substr(0, call.find(' ')));
    // Shapes (3 bodies), one pair, the boxes of the two enabled bodies, three centres.
    const std::vector<std::string> expected = {"solidcircle", "solidpolygon", "solidpolygon", "segment",
                                               "polygon",     "polygon",      "transform",    "transform",
                                               "transform"};
    EXPECT_EQ(kinds, expected);
    // Three shapes fill indices 0 to 2, so the pair is at 3 and the boxes start at 4.
    EXPECT_NE(drawer.Calls[3].find("255,77,230,230"), std::string::npos);
    EXPECT_NE(drawer.Calls[4].find("polygon 4 255,230,77,230"), std::string::npos);

    // The pair joins the centres of the two fat boxes.
    const Contact* contact = FirstContact(world);
    auto center = [](const AABB& b) {
        return FPVector2(FP::Half * (b.LowerBound.X + b.UpperBound.X), FP::Half * (b.LowerBound.Y + b.UpperBound.Y));
    };
    EXPECT_EQ(drawer.Calls[3], "segment " + Pt(center(contact->FixtureA->GetAABB(0))) + " " +
                                   Pt(center(contact->FixtureB->GetAABB(0))) + " 255,77,230,230");
    // The box corners in order, and a centre of mass at the world centre.
    const AABB box = world.ContactManager()->BroadPhase()->GetFatAABB(
        world.BodyList().First()->Next()->Value()->FixtureList()[0]->Proxies()[0].ProxyId);
    // The corners run round the box from the lower bound, x first. The box belongs to the second
    // body in the list, since the first is the disabled one.
    EXPECT_EQ(drawer.Calls[4], "polygon 4 255,230,77,230 " + Pt(box.LowerBound) + " " +
                                   Pt(FPVector2(box.UpperBound.X, box.LowerBound.Y)) + " " + Pt(box.UpperBound) +
                                   " " + Pt(FPVector2(box.LowerBound.X, box.UpperBound.Y)));
    EXPECT_EQ(drawer.Calls[6], "transform " + Pt(disabled->GetWorldCenter()));
}

TEST(WorldDebugDraw, NoDrawerDrawsNothingAndADrawerCannotPullBodiesAway) {
    World world;
    Body* body = AddBody(world, BodyType::DynamicBody, V(0, 0), Circle(FP::One), FP::One);
    world.DebugDraw();  // no drawer

    RecordingDrawer drawer;
    drawer.flags = DrawFlag::DrawShape;
    int refused = 0;
    drawer.OnDraw = [&]() {
        // Both changes are tried from inside the draw and a refusal of either adds one. One circle
        // means one callback, hence the total of 2.
        refused += world.DestroyBody(body) ? 0 : 1;
        body->SetIsEnabled(false);
        refused += body->IsEnabled() ? 1 : 0;
    };
    world.SetDrawer(&drawer);
    EXPECT_NO_THROW(world.DebugDraw());
    EXPECT_EQ(refused, 2);
    drawer.OnDraw = nullptr;
    // The refusal ends with the draw: the same call now succeeds.
    EXPECT_TRUE(world.DestroyBody(body));
}

class RecordingSink : public IDumpLogger {
public:
    std::vector<std::string> Lines;
    void Log(const std::string& message) override { Lines.push_back(message); }
};

// Swaps the shared DumpLogger instance for the length of a scope and puts the previous one back,
// also when a failed assertion leaves the test early. It owns neither logger.
class SinkScope {
public:
    // The old instance is read in the initialiser, before SetInstance runs; the other way round,
    // the destructor would restore the test's own sink.
    explicit SinkScope(IDumpLogger* sink) : _previous(DumpLogger::Instance()) { DumpLogger::SetInstance(sink); }
    ~SinkScope() { DumpLogger::SetInstance(_previous); }

private:
    IDumpLogger* _previous;
};

TEST(WorldDump, SmallWorldDumpsItsHeaderAndRenumbersBodies) {
    // 32768 / 65536 = 0.5 and -98304 / 65536 = -1.5, the values the gravity line must print.
    World world(FPVector2(Raw(32768), Raw(-98304)));
    Body* first = AddBody(world, BodyType::StaticBody, V(0, 0), Box(FP(5), FP::One), FP::Zero);
    Body* second = AddBody(world, BodyType::DynamicBody, V(0, 3), Circle(FP::One), FP::One);
    Body* third = AddBody(world, BodyType::DynamicBody, V(0, 6), Circle(FP::One), FP::One);
    // A value the dump has to overwrite, so the indices checked below can't be left over from
    // before.
    for (Body* b : {first, second, third}) b->IslandIndex = 42;

    RecordingSink sink;
    // Declared after sink and so destroyed before it: the logger stops pointing at sink while sink
    // still exists.
    SinkScope scope(&sink);
    world.Dump();
    const std::vector<std::string> expected = {"gravity = (0.5, -1.5);", "bodies  = 3;", "joints  = 0;"};
    EXPECT_EQ(sink.Lines, expected);
    // Numbering follows the body list from 0, newest body first.
    EXPECT_EQ(third->IslandIndex, 0);
    EXPECT_EQ(second->IslandIndex, 1);
    EXPECT_EQ(first->IslandIndex, 2);
}

class DumpingListener : public RecordingListener {
public:
    World* world = nullptr;
    void PreSolve(Contact*, const Manifold&) override { world->Dump(); }
};

TEST(WorldDump, DumpsNothingWhileLocked) {
    World world;
    AddBody(world, BodyType::StaticBody, V(0, 0), Box(FP(5), FP::One), FP::Zero);
    // 130000 / 65536 is about 1.98, which puts the box near enough to the ground for a contact in
    // the first step.
    AddBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, Raw(130000)), Box(FP::One, FP::One), FP::One);
    DumpingListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    RecordingSink sink;
    SinkScope scope(&sink);
    world.Step(Raw(1092), 8, 3);
    EXPECT_TRUE(sink.Lines.empty());
}

} // namespace
