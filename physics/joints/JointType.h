/*
 * Numbers the joint kinds; a definition carries one value, its joint keeps it, and 0 means unset.
 */
#pragma once
#include <cstdint>

namespace joints {

enum class JointType : std::int32_t {
    UnknownJoint = 0,
    RevoluteJoint = 1,
    PrismaticJoint = 2,
    DistanceJoint = 3,
    PulleyJoint = 4,
    MouseJoint = 5,
    GearJoint = 6,
    WheelJoint = 7,
    WeldJoint = 8,
    FrictionJoint = 9,
    RopeJoint = 10,
    MotorJoint = 11,
};

} // namespace joints
