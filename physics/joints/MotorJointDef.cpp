/*
 * Takes the bodies' present pose as the joint's target, so a joint made from it starts with no
 * error.
 */
#include "physics/joints/MotorJointDef.h"

#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"

namespace joints {

void MotorJointDef::Initialize(physics::Body* bA, physics::Body* bB) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LinearOffset = bA->GetLocalPoint(bB->GetPosition());
    AngularOffset = bB->GetAngle() - bA->GetAngle();
}

} // namespace joints
