#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/common/Settings.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// Ties an anchor on each body: a rod, a spring with a rest length, or limits
// on the anchor distance (with or without a spring inside them).
class DistanceJointDef : public JointDef {
public:
    DistanceJointDef() { JointType = joints::JointType::DistanceJoint; }

    FP MinLength;
    FP MaxLength = physics::Settings::MaxFloat;
    FP Stiffness;  // 0: no spring
    FP Damping;
    FP Length = FP::One;  // rest length
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;

    // A rigid rod between two world anchors: rest, minimum and maximum length
    // all become their distance (at least Settings::LinearSlop).
    void Initialize(physics::Body* b1, physics::Body* b2, const FPVector2& anchor1, const FPVector2& anchor2);
};

} // namespace joints
