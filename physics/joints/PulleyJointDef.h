#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace physics {
class Body;
}

namespace joints {

using physics::FP;
using physics::FPVector2;

// Two bodies hung from two fixed ground points by one rope: LengthA + Ratio ×
// LengthB stays constant. Pulley bodies collide with each other by default.
class PulleyJointDef : public JointDef {
public:
    PulleyJointDef() {
        JointType = joints::JointType::PulleyJoint;
        CollideConnected = true;
    }

    FPVector2 GroundAnchorA = FPVector2(FP(-1), FP(1));
    FPVector2 GroundAnchorB = FPVector2(FP(1), FP(1));
    FP LengthA;
    FP LengthB;
    FPVector2 LocalAnchorA = FPVector2(FP(-1), FP(0));
    FPVector2 LocalAnchorB = FPVector2(FP(1), FP(0));
    FP Ratio = FP::One;

    // Anchors given in world coordinates; the lengths are those of this pose.
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& groundA, const FPVector2& groundB,
                    const FPVector2& anchorA, const FPVector2& anchorB, FP r);
};

} // namespace joints
