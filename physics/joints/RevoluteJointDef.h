#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// Pins two bodies at one anchor; they turn about it, optionally within angle
// limits and driven by a motor.
class RevoluteJointDef : public JointDef {
public:
    RevoluteJointDef() { JointType = joints::JointType::RevoluteJoint; }

    bool EnableLimit = false;
    bool EnableMotor = false;
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FP LowerAngle;  // radians
    FP MaxMotorTorque;
    FP MotorSpeed;      // radians per time unit
    FP ReferenceAngle;  // angle of B minus angle of A at the zero position
    FP UpperAngle;

    // Anchors from one world point; the reference angle from the bodies' current angles.
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor);
};

} // namespace joints
