/*
 * Fills a pulley definition from world-space points: body anchors become local, and the two rope
 * lengths are measured in the pose passed in.
 */
#include "physics/joints/PulleyJointDef.h"

#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"

namespace joints {

void PulleyJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& groundA,
                                const FPVector2& groundB, const FPVector2& anchorA, const FPVector2& anchorB, FP r) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    GroundAnchorA = groundA;
    GroundAnchorB = groundB;
    // The pointers are dereferenced from here on, so RequireBodyArguments has to come first.
    LocalAnchorA = bA->GetLocalPoint(anchorA);
    LocalAnchorB = bB->GetLocalPoint(anchorB);
    LengthA = physics::MathUtils::Length(anchorA - groundA);
    LengthB = physics::MathUtils::Length(anchorB - groundB);
    Ratio = r;
}

} // namespace joints
