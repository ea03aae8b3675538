#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// A definition only: no joint class exists for it, and the joint factory
// refuses it like any unknown definition.
class RopeJointDef : public JointDef {
public:
    RopeJointDef() { JointType = joints::JointType::RopeJoint; }

    FPVector2 LocalAnchorA = FPVector2(FP(-1), FP(0));
    FPVector2 LocalAnchorB = FPVector2(FP(1), FP(0));
    FP MaxLength;
};

} // namespace joints
