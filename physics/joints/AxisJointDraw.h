#pragma once
// Debug drawing shared by the joints that slide along an axis of body A
// (prismatic and wheel): the anchors, the axis and, with a limit, its ends.
#include "physics/common/IDrawer.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

struct AxisJointDrawing {
    const physics::Transform& XfA;
    const physics::Transform& XfB;
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FPVector2 LocalXAxisA;
    FPVector2 LocalYAxisA;
    bool EnableLimit;
    FP LowerTranslation;
    FP UpperTranslation;
};

void DrawAxisJoint(physics::IDrawer& drawer, const AxisJointDrawing& joint);

} // namespace joints
