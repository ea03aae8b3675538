/*
 * Fills a weld definition from two bodies by turning one world anchor into each body's local space
 * and recording their current relative angle.
 */
#include "physics/joints/WeldJointDef.h"

#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"

namespace joints {

void WeldJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
    ReferenceAngle = bB->GetAngle() - bA->GetAngle();
}

} // namespace joints
