#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// Body B slides along an axis fixed in body A, without relative rotation;
// optionally within translation limits and driven by a motor.
class PrismaticJointDef : public JointDef {
public:
    PrismaticJointDef() { JointType = joints::JointType::PrismaticJoint; }

    bool EnableLimit = false;
    bool EnableMotor = false;
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FPVector2 LocalAxisA{FP::One, FP::Zero};  // need not be of unit length
    FP LowerTranslation;
    FP MaxMotorForce;
    FP MotorSpeed;
    FP ReferenceAngle;
    FP UpperTranslation;

    // Anchors from one world point and the axis from a world direction (kept
    // as given; the joint normalises it).
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor, const FPVector2& axis);
};

} // namespace joints
