/*
 * Turns a definition into the matching joint and supplies the behaviour the joint kinds share.
 * Create chooses by the definition's class, and the chosen constructor passes the definition down
 * to the base, which copies the common settings. Draw instead goes by the stored type label and
 * asks the concrete joint for its anchors through virtual calls.
 */
#include "physics/joints/Joint.h"

#include "physics/common/Color.h"
#include "physics/common/DumpLogger.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/DistanceJoint.h"
#include "physics/joints/FrictionJoint.h"
#include "physics/joints/GearJoint.h"
#include "physics/joints/JointSolverAccess.h"
#include "physics/joints/MotorJoint.h"
#include "physics/joints/MouseJoint.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/PulleyJoint.h"
#include "physics/joints/RevoluteJoint.h"
#include "physics/joints/WeldJoint.h"
#include "physics/joints/WheelJoint.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

// Node wraps this object's own address, so a joint has to stay where it was built. The two edges
// are left empty here, and null bodies are accepted until a method needs them.
Joint::Joint(const JointDef& def)
    : BodyA(def.BodyA),
      BodyB(def.BodyB),
      CollideConnected(def.CollideConnected),
      Node(this),
      UserData(def.UserData),
      _jointType(def.JointType) {}

// A missing body throws from Require; if only B is missing, A has been woken by then.
void Joint::WakeBodies() {
    Require(BodyA).SetIsAwake(true);
    Require(BodyB).SetIsAwake(true);
}

// When A is disabled the answer is false without looking at B.
bool Joint::IsEnabled() const { return Require(BodyA).IsEnabled() && Require(BodyB).IsEnabled(); }

// The JointType field plays no part in the choice. A WeldJointDef relabelled as MouseJoint still
// yields a WeldJoint, but one that Draw shows in the mouse style.
std::unique_ptr<Joint> Joint::Create(const JointDef* jointDef) {
    // The definition classes are tested in this fixed order, and a class
    // derived from one of them counts as it. A null definition, a plain
    // JointDef, a RopeJointDef and any other class fall through.
    if (auto* def = dynamic_cast<const DistanceJointDef*>(jointDef)) return std::make_unique<DistanceJoint>(*def);
    if (auto* def = dynamic_cast<const WheelJointDef*>(jointDef)) return std::make_unique<WheelJoint>(*def);
    if (auto* def = dynamic_cast<const MouseJointDef*>(jointDef)) return std::make_unique<MouseJoint>(*def);
    if (auto* def = dynamic_cast<const WeldJointDef*>(jointDef)) return std::make_unique<WeldJoint>(*def);
    if (auto* def = dynamic_cast<const PulleyJointDef*>(jointDef)) return std::make_unique<PulleyJoint>(*def);
    if (auto* def = dynamic_cast<const RevoluteJointDef*>(jointDef)) return std::make_unique<RevoluteJoint>(*def);
    if (auto* def = dynamic_cast<const FrictionJointDef*>(jointDef)) return std::make_unique<FrictionJoint>(*def);
    if (auto* def = dynamic_cast<const GearJointDef*>(jointDef)) return std::make_unique<GearJoint>(*def);
    if (auto* def = dynamic_cast<const MotorJointDef*>(jointDef)) return std::make_unique<MotorJoint>(*def);
    if (auto* def = dynamic_cast<const PrismaticJointDef*>(jointDef)) return std::make_unique<PrismaticJoint>(*def);
    throw corelib::ArgumentOutOfRangeException("JointType");
}

// Fallback for kinds without their own dump. The text is itself a comment line, so it can sit
// among the statements that a kind such as GearJoint logs.
void Joint::Dump() { physics::DumpLogger::Log("// Dump is not supported for this joint type.\n"); }

// Does nothing by default, which suits a joint that stores only body-local anchors, as the gear
// does. A kind that keeps world-space points has to override it.
void Joint::ShiftOrigin(const FPVector2& /*newOrigin*/) {}

void Joint::Draw(physics::IDrawer* drawer) {
    if (drawer == nullptr) throw corelib::ArgumentNullException("drawer");
    const FPVector2 x1 = Require(BodyA).Transform.Position;
    const FPVector2 x2 = Require(BodyB).Transform.Position;
    const FPVector2 p1 = GetAnchorA();
    const FPVector2 p2 = GetAnchorB();
    const physics::Color color = physics::Color::FromArgb(0.5f, 0.8f, 0.8f);

    switch (_jointType) {
        case joints::JointType::DistanceJoint:
            drawer->DrawSegment(p1, p2, color);
            break;
        case joints::JointType::PulleyJoint: {
            // The label promises a pulley; another class carrying it is refused.
            const auto* pulley = dynamic_cast<const PulleyJoint*>(this);
            if (pulley == nullptr) throw corelib::InvalidCastException("Unable to cast the joint to PulleyJoint.");
            const FPVector2 s1 = pulley->GetGroundAnchorA();
            const FPVector2 s2 = pulley->GetGroundAnchorB();
            drawer->DrawSegment(s1, p1, color);
            drawer->DrawSegment(s2, p2, color);
            // Joins the two ground anchors, completing the rope's path from one body to the other.
            drawer->DrawSegment(s1, s2, color);
            break;
        }
        case joints::JointType::MouseJoint: {
            const physics::Color c = physics::Color::FromArgb(0.0f, 1.0f, 0.0f);
            drawer->DrawPoint(p1, FP(4), c);
            drawer->DrawPoint(p2, FP(4), c);
            drawer->DrawSegment(p1, p2, physics::Color::FromArgb(0.8f, 0.8f, 0.8f));
            break;
        }
        default:
            // Draws the path from A's origin through both anchors to B's origin. Where the anchors
            // coincide, the middle segment has no length.
            drawer->DrawSegment(x1, p1, color);
            drawer->DrawSegment(p1, p2, color);
            drawer->DrawSegment(x2, p2, color);
            break;
    }
}

} // namespace joints
