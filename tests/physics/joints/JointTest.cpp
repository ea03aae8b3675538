/*
 * Checks the parts of joints that need no simulation step: the factory, definitions, the base
 * class, and the conversion of frequency and damping ratio into spring constants. MassiveBody
 * makes bodies with a set mass and no fixture, and FixedJoint stands in for a concrete joint so
 * that base behaviour shows through. Segments and Lines record what a joint draws or dumps, and
 * the tests then compare the records. Joints are constructed directly here, so a test that needs
 * an edge in a body's list links and unlinks it by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/common/DumpLogger.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"
#include "physics/joints/JointUtils.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;
using joints::Joint;
using joints::JointDef;
using joints::JointType;

namespace {

// Builds a value from its raw integer, where 65536 is one: Raw(32768) is 0.5.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// A mass of zero gives a static body and skips SetMassData. Otherwise the mass is set directly,
// with its centre at the body's origin, so the result does not depend on a shape's area or
// density.
Body* MassiveBody(World& world, FP mass, FP inertia = FP::Zero) {
    BodyDef def;
    def.BodyType = mass > FP::Zero ? BodyType::DynamicBody : BodyType::StaticBody;
    Body* body = world.CreateBody(def);
    if (mass > FP::Zero) body->SetMassData(MassData{mass, FPVector2::Zero, inertia});
    return body;
}

TEST(JointFactoryTest, EveryDefinitionRaisesNamingJointType) {
    // The plain base, a caller's own class labelled as a known kind
    // and a null definition all fall through the factory.
    struct OwnDef : JointDef {};
    // The label alone does not pick a joint: own claims to be a distance joint but has another
    // class, and must be refused like the others.
    JointDef plain;
    OwnDef own;
    own.JointType = JointType::DistanceJoint;
    // The casts give the list one element type, which could not be deduced from two different
    // pointer types and nullptr.
    for (const JointDef* def : {static_cast<const JointDef*>(&plain), static_cast<const JointDef*>(&own),
                                static_cast<const JointDef*>(nullptr)}) {
        try {
            Joint::Create(def);
            // Reached only if Create returns, so a silently accepted definition fails the test
            // too.
            ADD_FAILURE() << "no error";
        } catch (const corelib::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "JointType");
        }
    }
}

// The three pointers become null, while the plain settings, here the collision flag and the kind,
// survive. A disposed definition therefore needs its bodies set again before reuse.
TEST(JointDefTest, DisposeClearsReferencesOnly) {
    World world;
    JointDef def;
    int tag = 0;
    def.BodyA = MassiveBody(world, FP(1));
    def.BodyB = def.BodyA;
    def.UserData = &tag;
    def.CollideConnected = true;
    def.JointType = JointType::WeldJoint;
    def.Dispose();
    EXPECT_EQ(def.BodyA, nullptr);
    EXPECT_EQ(def.BodyB, nullptr);
    EXPECT_EQ(def.UserData, nullptr);
    EXPECT_TRUE(def.CollideConnected);
    EXPECT_EQ(def.JointType, JointType::WeldJoint);
}

// A joint with fixed anchors, to see the base behaviour.
class FixedJoint final : public Joint {
public:
    // The anchors are constants unrelated to the bodies' positions, so a drawn point can be traced
    // to either an anchor or a body. The solver methods do nothing.
    explicit FixedJoint(const JointDef& def) : Joint(def) {}
    FPVector2 GetAnchorA() const override { return {FP(1), FP(0)}; }
    FPVector2 GetAnchorB() const override { return {FP(2), FP(0)}; }
    FPVector2 GetReactionForce(FP) const override { return {}; }
    FP GetReactionTorque(FP) const override { return {}; }
    void InitVelocityConstraints(SolverData&) override {}
    void SolveVelocityConstraints(SolverData&) override {}
    bool SolvePositionConstraints(SolverData&) override { return true; }
};

// Keeps segments and points in call order and drops all other shapes. Flags reports None, yet a
// direct call to Draw is still expected to record.
struct Segments : IDrawer {
    std::vector<std::pair<FPVector2, FPVector2>> segments;
    std::vector<FPVector2> points;
    DrawFlag Flags() const override { return DrawFlag::None; }
    void SetFlags(DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawCircle(const FPVector2&, FP, const Color&) override {}
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const Color&) override {}
    void DrawSegment(const FPVector2& p1, const FPVector2& p2, const Color&) override { segments.emplace_back(p1, p2); }
    void DrawTransform(const Transform&) override {}
    void DrawPoint(const FPVector2& p, FP, const Color&) override { points.push_back(p); }
};

TEST(JointBaseTest, ConstructionCopiesTheDefinitionAndStartsUnlinked) {
    World world;
    BodyDef bd;
    bd.BodyType = BodyType::DynamicBody;
    bd.Position = {FP(0), FP(5)};
    JointDef def;
    def.BodyA = world.CreateBody(bd);
    def.BodyB = world.CreateBody(BodyDef{});
    def.CollideConnected = true;
    def.JointType = JointType::WeldJoint;
    int tag = 0;
    def.UserData = &tag;
    FixedJoint joint(def);
    // Disposing the definition before the checks proves that the joint holds its own copies of the
    // body and user pointers.
    def.Dispose();
    EXPECT_NE(joint.BodyA, nullptr);
    EXPECT_TRUE(joint.IsCollideConnected());
    EXPECT_EQ(joint.JointType(), JointType::WeldJoint);
    EXPECT_EQ(joint.UserData, &tag);
    EXPECT_EQ(joint.Index, 0);
    EXPECT_FALSE(joint.IslandFlag);
    EXPECT_EQ(joint.EdgeA.Other, nullptr);
    EXPECT_EQ(joint.EdgeA.Joint, nullptr);
    EXPECT_EQ(joint.EdgeB.Node.List(), nullptr);
    EXPECT_EQ(joint.Node.List(), nullptr);
    EXPECT_TRUE(joint.IsEnabled());
    // Disabling one of the two bodies is enough to disable the joint.
    joint.BodyB->SetIsEnabled(false);
    EXPECT_FALSE(joint.IsEnabled());

    // Base drawing by the reported kind: a generic kind draws three segments,
    // a distance label only the anchor segment.
    Segments drawer;
    joint.Draw(&drawer);
    ASSERT_EQ(drawer.segments.size(), 3u);
    // Body A sits at (0, 5) and anchor A at (1, 0), so these two starts show that the body's
    // segment is drawn before the one between the anchors.
    EXPECT_EQ(drawer.segments[0].first, FPVector2(FP(0), FP(5)));
    EXPECT_EQ(drawer.segments[1].first, FPVector2(FP(1), FP(0)));
    // Dispose cleared these pointers above, so they are restored before the definition builds more
    // joints.
    def.BodyA = joint.BodyA;
    def.BodyB = joint.BodyB;
    def.JointType = JointType::DistanceJoint;
    FixedJoint distanceLabelled(def);
    Segments d2;
    distanceLabelled.Draw(&d2);
    EXPECT_EQ(d2.segments.size(), 1u);
    def.JointType = JointType::MouseJoint;
    FixedJoint mouseLabelled(def);
    Segments d3;
    mouseLabelled.Draw(&d3);
    EXPECT_EQ(d3.points.size(), 2u);
    EXPECT_EQ(d3.segments.size(), 1u);
    def.JointType = JointType::PulleyJoint;
    FixedJoint pulleyLabelled(def);
    // Drawing a pulley needs the real pulley class, so the label on a FixedJoint leads to a failed
    // cast.
    EXPECT_THROW(pulleyLabelled.Draw(&d3), corelib::InvalidCastException);
}

TEST(JointBaseTest, ShouldCollideFollowsCollideConnected) {
    World world;
    Body* a = MassiveBody(world, FP(1));
    Body* b = MassiveBody(world, FP(1));
    JointDef def;
    def.BodyA = a;
    def.BodyB = b;
    FixedJoint joint(def);
    // Only A's half of the link is made. ShouldCollide searches the list of the body it is called
    // on, so the answer differs by direction.
    joint.EdgeA.Other = b;
    joint.EdgeA.Joint = &joint;
    a->JointEdges.AddFirst(joint.EdgeA.Node);
    EXPECT_FALSE(a->ShouldCollide(b));
    EXPECT_TRUE(b->ShouldCollide(a));  // b's list holds no edge here
    // The flag is read at each query, so a change takes effect without relinking.
    joint.CollideConnected = true;
    EXPECT_TRUE(a->ShouldCollide(b));
    // Unlinks the node while the joint still lives. The joint is a local destroyed before the
    // world, and body A's list would otherwise point into it.
    joint.EdgeA.Dispose();
    EXPECT_EQ(a->JointEdges.Count(), 0);
}

struct Lines : IDumpLogger {
    std::vector<std::string> lines;
    void Log(const std::string& message) override { lines.push_back(message); }
};

TEST(JointBaseTest, BaseDumpWritesOneUnsupportedLine) {
    World world;
    JointDef def;
    def.BodyA = MassiveBody(world, FP(1));
    def.BodyB = def.BodyA;
    FixedJoint joint(def);
    Lines lines;
    // The logger is shared by the whole process and lines is a local, so the previous one is put
    // back before the test ends.
    IDumpLogger* previous = DumpLogger::Instance();
    DumpLogger::SetInstance(&lines);
    joint.Dump();
    DumpLogger::SetInstance(previous);
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"// Dump is not supported for this joint type.\n"}));
}

TEST(JointUtilsTest, StiffnessValues) {
    struct Case {
        std::int64_t massA;
        std::int64_t massB;
        std::int64_t frequency;
        std::int64_t ratio;
        std::int64_t stiffness;
        std::int64_t damping;
    };
    World world;
    const FP two = FP(2);
    // About 6.2832, the angular frequency for one cycle per second. In the first row, masses 1 and
    // 1 in series act as 0.5: stiffness is 0.5 * omega * omega, about 19.739, and damping is 2 *
    // 0.5 * 0.5 * omega, about 3.1416.
    const FP omega = Raw(411774);
    // Results are compared to the raw unit and products round, so the grouping of the factors in
    // the computed rows matters. Two static bodies must give zero for both values.
    const Case cases[] = {
        {65536, 65536, 65536, 32768, 1293623, 205887},
        // A static body gives way to the other mass.
        {0, 131072, 65536, 32768, ((two * omega) * omega).RawValue, (((FP(2) * two) * FP::Half) * omega).RawValue},
        {0, 0, 65536, 32768, 0, 0},
        // Two 50,000 kg bodies in series: 25,000 kg, although 50,000 squared
        // leaves the raw range.
        {50000 * 65536LL, 50000 * 65536LL, 65536, 32768, ((FP(25000) * omega) * omega).RawValue,
         (((FP(25000) * two) * FP::Half) * omega).RawValue},
    };
    for (const Case& c : cases) {
        Body* a = MassiveBody(world, Raw(c.massA));
        Body* b = MassiveBody(world, Raw(c.massB));
        FP stiffness;
        FP damping;
        joints::JointUtils::LinearStiffness(stiffness, damping, Raw(c.frequency), Raw(c.ratio), a, b);
        EXPECT_EQ(stiffness.RawValue, c.stiffness);
        EXPECT_EQ(damping.RawValue, c.damping);
    }
}

// Inertias 1 and 1 combine to 0.5 just as the masses do, so the expected numbers equal the first
// row of the linear test.
TEST(JointUtilsTest, AngularStiffnessUsesInertiaAboutTheOrigin) {
    World world;
    Body* a = MassiveBody(world, FP(1), FP(1));
    Body* b = MassiveBody(world, FP(1), FP(1));
    FP stiffness;
    FP damping;
    joints::JointUtils::AngularStiffness(stiffness, damping, FP(1), FP::Half, a, b);
    EXPECT_EQ(stiffness.RawValue, 1293623);
    EXPECT_EQ(damping.RawValue, 205887);
    EXPECT_THROW(joints::JointUtils::AngularStiffness(stiffness, damping, FP(1), FP::Half, a, nullptr),
                 corelib::ArgumentNullException);
}

} // namespace
