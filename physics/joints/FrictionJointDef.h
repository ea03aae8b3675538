#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace physics {
class Body;
}

namespace joints {

using physics::FP;
using physics::FPVector2;

// Resists relative motion at one anchor, linearly and angularly, up to the
// given force and torque. The defaults (0) make it inert.
class FrictionJointDef : public JointDef {
public:
    FrictionJointDef() { JointType = joints::JointType::FrictionJoint; }

    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FP MaxForce;
    FP MaxTorque;

    // Both bodies and a world anchor.
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor);
};

} // namespace joints
