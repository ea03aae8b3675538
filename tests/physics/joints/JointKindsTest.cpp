/*
 * Runs the same checks over several joint kinds from one table, so most of what a new kind needs
 * is a new row in Kinds. The first test sends each row's definition through Joint::Create and
 * compares the class, label and drawing of the result with the row. The second lets a HandSolver
 * build up impulses in a joint, then looks at what the next InitVelocityConstraints keeps of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "physics/joints/FrictionJoint.h"
#include "physics/joints/MotorJoint.h"
#include "physics/joints/MouseJoint.h"
#include "physics/joints/WeldJoint.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;
using joints::Joint;
using joints::JointType;

namespace {

// Counts segments and points and ignores other shapes. The counters are never reset, so each Draw
// under test needs a fresh Drawn.
struct Drawn : IDrawer {
    int segments = 0;
    int points = 0;
    DrawFlag Flags() const override { return DrawFlag::None; }
    void SetFlags(DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawCircle(const FPVector2&, FP, const Color&) override {}
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const Color&) override {}
    void DrawSegment(const FPVector2&, const FPVector2&, const Color&) override { ++segments; }
    void DrawTransform(const Transform&) override {}
    void DrawPoint(const FPVector2&, FP, const Color&) override { ++points; }
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<joints::JointDef>()> makeDef;
    std::function<bool(const Joint*)> isClass;
    JointType type;
    int segments;  // drawn by the base Draw
    int points;
};

// Asks for the runtime class rather than the label, so a joint with a foreign label is still
// recognised. A null joint gives false.
template <typename J>
bool Is(const Joint* joint) {
    return dynamic_cast<const J*>(joint) != nullptr;
}

std::vector<Kind> Kinds() {
    return {
        {"weld", [] { return std::make_unique<joints::WeldJointDef>(); }, Is<joints::WeldJoint>,
         JointType::WeldJoint, 3, 0},
        {"mouse", [] { return std::make_unique<joints::MouseJointDef>(); }, Is<joints::MouseJoint>,
         JointType::MouseJoint, 1, 2},
        {"friction", [] { return std::make_unique<joints::FrictionJointDef>(); }, Is<joints::FrictionJoint>,
         JointType::FrictionJoint, 3, 0},
        {"motor", [] { return std::make_unique<joints::MotorJointDef>(); }, Is<joints::MotorJoint>,
         JointType::MotorJoint, 3, 0},
    };
}

TEST(JointKindsTest, FactoryMakesTheDefinitionsClassAndBaseDrawFollowsTheLabel) {
    World world;
    Body* a = MakeBody(world, FP(1), FP(1));
    Body* b = MakeBody(world, FP(1), FP(1), {FP(1), FP(0)});
    for (const Kind& kind : Kinds()) {
        std::unique_ptr<joints::JointDef> def = kind.makeDef();
        EXPECT_EQ(def->JointType, kind.type) << kind.name;
        EXPECT_FALSE(def->CollideConnected) << kind.name;
        def->BodyA = a;
        def->BodyB = b;
        std::unique_ptr<Joint> joint = Joint::Create(def.get());
        EXPECT_TRUE(kind.isClass(joint.get())) << kind.name;
        EXPECT_EQ(joint->JointType(), kind.type) << kind.name;
        Drawn drawn;
        joint->Draw(&drawn);
        EXPECT_EQ(drawn.segments, kind.segments) << kind.name;
        EXPECT_EQ(drawn.points, kind.points) << kind.name;
    }

    // A derived definition counts as its base; the label is the definition's.
    struct OwnWeldDef : joints::WeldJointDef {};
    OwnWeldDef own;
    own.BodyA = a;
    own.BodyB = b;
    // Label and class now disagree: Create still picks WeldJoint by the definition's class, while
    // the base Draw goes by the label and gives one segment instead of the weld's three.
    own.JointType = JointType::DistanceJoint;
    std::unique_ptr<Joint> joint = Joint::Create(&own);
    EXPECT_TRUE(Is<joints::WeldJoint>(joint.get()));
    EXPECT_EQ(joint->JointType(), JointType::DistanceJoint);
    Drawn drawn;
    joint->Draw(&drawn);
    EXPECT_EQ(drawn.segments, 1);

    // Created through the world, a joint is linked like any other.
    joints::WeldJointDef weld;
    weld.BodyA = a;
    weld.BodyB = b;
    Joint* linked = world.CreateJoint(&weld);
    EXPECT_EQ(a->JointEdges.First()->Value()->Joint, linked);
    world.DestroyJoint(linked);
}

// Each kind carries its accumulated impulses into the next step scaled by
// the step ratio, or drops them without warm starting.
TEST(JointKindsTest, WarmStartingScalesTheCarriedImpulses) {
    for (const Kind& kind : Kinds()) {
        for (const bool warm : {true, false}) {
            // A new world for each combination keeps velocities and impulses of one pass out of
            // the next.
            World world;
            Body* a = MakeBody(world, FP::Zero, FP::Zero);
            // Body b stands apart from a and is turned by 20000 / 65536, about 0.31 rad, so joints
            // that hold a pose have an error to work against.
            Body* b = MakeBody(world, FP(1), FP(1), {FP(1), FP(1)}, Raw(20000));
            std::unique_ptr<joints::JointDef> def = kind.makeDef();
            def->BodyA = a;
            def->BodyB = b;
            // The default MaxForce of a mouse joint is 0, which would scale its impulse away and
            // fail the ASSERT_NE below.
            if (auto* m = dynamic_cast<joints::MouseJointDef*>(def.get())) {
                m->MaxForce = FP(100);
                m->Target = {FP(3), FP(2)};
            }
            if (auto* f = dynamic_cast<joints::FrictionJointDef*>(def.get())) {
                f->MaxForce = FP(100);
                f->MaxTorque = FP(100);
            }
            if (auto* m = dynamic_cast<joints::MotorJointDef*>(def.get())) m->AngularOffset = FP(1);
            std::unique_ptr<Joint> joint = Joint::Create(def.get());
            b->LinearVelocity = {FP(2), FP(-1)};
            b->AngularVelocity = FP(3);
            // Moved only after creation: the constructor takes the definition's target as the
            // grabbed point, so the spring is stretched only once the target leaves it.
            if (auto* m = dynamic_cast<joints::MouseJoint*>(joint.get())) m->Target = {FP(5), FP(5)};

            HandSolver first(a, b);
            first.Iterate(*joint, 3);
            // An inverse step of one makes the reaction equal to the accumulated impulse itself.
            const FPVector2 force = joint->GetReactionForce(FP::One);
            const FP torque = joint->GetReactionTorque(FP::One);
            // With a zero impulse the scaled and the dropped case would look the same and the
            // checks below would prove nothing.
            ASSERT_NE(force, FPVector2::Zero) << kind.name;

            // 40000 / 65536 is about 0.61, so a carried impulse of raw 1092 comes back as about
            // raw 666, distinct from both the full value and zero.
            const FP ratio = Raw(40000);
            HandSolver next(a, b, Raw(1092), warm, ratio);
            // Only the set-up runs here; a velocity iteration would add new impulses before the
            // carried ones could be read.
            joint->InitVelocityConstraints(next.data);
            const FPVector2 expected = warm ? FPVector2(ratio * force.X, ratio * force.Y) : FPVector2::Zero;
            EXPECT_EQ(joint->GetReactionForce(FP::One), expected) << kind.name << warm;
            EXPECT_EQ(joint->GetReactionTorque(FP::One), warm ? ratio * torque : FP::Zero) << kind.name << warm;
        }
    }
}

} // namespace
