#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace physics {
class Body;
}

namespace joints {

using physics::FP;
using physics::FPVector2;

// Glues two bodies at one anchor. Stiffness 0 makes the weld rigid; a positive
// stiffness softens only the angular part.
class WeldJointDef : public JointDef {
public:
    WeldJointDef() { JointType = joints::JointType::WeldJoint; }

    FP Stiffness;
    FP Damping;
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    // Angle of B minus angle of A, in radians.
    FP ReferenceAngle;

    // Both bodies and a world anchor; the current relative angle is kept.
    void Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor);
};

} // namespace joints
