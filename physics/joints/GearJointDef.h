#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;

class Joint;

// Couples two revolute or prismatic joints so that coordinate1 + Ratio ×
// coordinate2 stays constant. BodyA and BodyB need not be set: the gear takes
// its bodies from the two joints, which must be of the world that makes it.
class GearJointDef : public JointDef {
public:
    GearJointDef() { JointType = joints::JointType::GearJoint; }

    joints::Joint* Joint1 = nullptr;
    joints::Joint* Joint2 = nullptr;
    FP Ratio = FP::One;
};

} // namespace joints
