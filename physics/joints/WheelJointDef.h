#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// Holds body B's anchor on a line through body A's anchor along an axis fixed
// in A: a vehicle wheel (A the chassis, B the wheel). Sliding along the axis
// may be sprung and limited; a motor turns the wheel.
class WheelJointDef : public JointDef {
public:
    WheelJointDef() { JointType = joints::JointType::WheelJoint; }

    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FPVector2 LocalAxisA{FP::One, FP::Zero};  // used as given: pass a unit vector
    bool EnableLimit = false;
    FP LowerTranslation;
    FP UpperTranslation;
    bool EnableMotor = false;
    FP MaxMotorTorque;
    FP MotorSpeed;  // radians per second
    FP Stiffness;   // 0: no spring
    FP Damping;

    // Anchors from one world point, the axis from a world direction (not normalised).
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor, const FPVector2& axis);
};

} // namespace joints
