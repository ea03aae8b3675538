#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace physics {
class Body;
}

namespace joints {

using physics::FP;
using physics::FPVector2;

// Drives body B toward a pose relative to body A.
class MotorJointDef : public JointDef {
public:
    MotorJointDef() { JointType = joints::JointType::MotorJoint; }

    // Target angle of B minus angle of A.
    FP AngularOffset;
    // Fraction of the remaining error removed per step.
    FP CorrectionFactor = FP::FromRaw(19660);  // 0.3
    // Target position of B's origin in A's frame.
    FPVector2 LinearOffset;
    FP MaxForce = FP::One;
    FP MaxTorque = FP::One;

    // Both bodies; their current relative pose becomes the target.
    void Initialize(physics::Body* bA, physics::Body* bB);
};

} // namespace joints
