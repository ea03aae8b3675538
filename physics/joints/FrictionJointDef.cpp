/*
 * Fills the definition from one world anchor, stored in each body's own coordinates; both bodies
 * are checked before use.
 */
#include "physics/joints/FrictionJointDef.h"

#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"

namespace joints {

void FrictionJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
}

} // namespace joints
