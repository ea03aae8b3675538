#pragma once
#include "physics/joints/JointType.h"

namespace physics {
class Body;
}

namespace joints {

// Base of every joint definition. The caller owns it; a joint copies what it
// needs, so the definition may be changed or reused afterwards.
class JointDef {
public:
    JointDef() = default;
    JointDef(const JointDef&) = default;
    JointDef& operator=(const JointDef&) = default;
    virtual ~JointDef() = default;

    physics::Body* BodyA = nullptr;
    physics::Body* BodyB = nullptr;
    bool CollideConnected = false;
    // Each kind's definition sets its own member; the field stays writable.
    joints::JointType JointType = joints::JointType::UnknownJoint;
    void* UserData = nullptr;

    // Clears the references; CollideConnected and JointType stay.
    virtual void Dispose() {
        UserData = nullptr;
        BodyA = nullptr;
        BodyB = nullptr;
    }
};

} // namespace joints
