#include "physics/joints/MotorJointDef.h"

#include "physics/dynamics/Body.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

void MotorJointDef::Initialize(physics::Body* bA, physics::Body* bB) {
    if (bA == nullptr) throw corelib::ArgumentNullException("bA");
    if (bB == nullptr) throw corelib::ArgumentNullException("bB");
    BodyA = bA;
    BodyB = bB;
    LinearOffset = bA->GetLocalPoint(bB->GetPosition());
    AngularOffset = bB->GetAngle() - bA->GetAngle();
}

} // namespace joints
