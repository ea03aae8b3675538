#pragma once
#include "physics/common/FixedPoint.h"
#include "physics/joints/JointDef.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// Drags a point of body B toward a world target with a soft, force-capped
// spring. Body A takes no part (usually a static ground body).
class MouseJointDef : public JointDef {
public:
    MouseJointDef() { JointType = joints::JointType::MouseJoint; }

    FP Damping = FP::FromRaw(45875);     // 0.7
    FP Stiffness = FP::FromRaw(327680);  // 5
    // The default 0 lets the joint apply practically no force.
    FP MaxForce;
    // The initial world target; the point of B lying there is dragged.
    FPVector2 Target;
};

} // namespace joints
