#pragma once
#include "physics/common/FixedPoint.h"

namespace physics {
class Body;
}

namespace joints {

// Spring stiffness and damping from a frequency and a damping ratio, for the
// Stiffness and Damping fields of the spring-carrying definitions.
class JointUtils {
public:
    // From the bodies' masses.
    static void LinearStiffness(physics::FP& stiffness, physics::FP& damping, physics::FP frequencyHertz,
                                physics::FP dampingRatio, const physics::Body* bodyA, const physics::Body* bodyB);
    // From the bodies' inertias about their origins.
    static void AngularStiffness(physics::FP& stiffness, physics::FP& damping, physics::FP frequencyHertz,
                                 physics::FP dampingRatio, const physics::Body* bodyA, const physics::Body* bodyB);
};

} // namespace joints
