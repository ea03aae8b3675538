#include "physics/joints/FrictionJointDef.h"

#include "physics/dynamics/Body.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

void FrictionJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor) {
    if (bA == nullptr) throw corelib::ArgumentNullException("bA");
    if (bB == nullptr) throw corelib::ArgumentNullException("bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
}

} // namespace joints
