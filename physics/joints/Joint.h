#pragma once
#include <memory>

#include "physics/common/FixedPoint.h"
#include "physics/common/IDrawer.h"
#include "physics/common/SolverData.h"
#include "physics/joints/JointDef.h"
#include "physics/joints/JointEdge.h"
#include "physics/joints/JointType.h"
#include "platform/corelib/LinkedList.h"

namespace physics {
class Body;
class World;
}

namespace joints {

using physics::FP;
using physics::FPVector2;

// Base of the joint kinds. The world owns every joint and links it into its
// joint list (Node) and into both bodies' joint-edge lists (EdgeA, EdgeB).
class Joint {
public:
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;
    virtual ~Joint() = default;

    physics::Body* BodyA = nullptr;
    physics::Body* BodyB = nullptr;
    bool CollideConnected = false;
    JointEdge EdgeA;  // in BodyA's list, Other = BodyB
    JointEdge EdgeB;  // in BodyB's list, Other = BodyA
    int Index = 0;    // numbered by the world's dump
    bool IslandFlag = false;
    corelib::LinkedListNode<Joint> Node;  // in World::JointList
    void* UserData = nullptr;

    // As the definition said, whatever the class.
    joints::JointType JointType() const { return _jointType; }
    bool IsEnabled() const;
    bool IsCollideConnected() const { return CollideConnected; }

    // The joint whose definition class the argument is (or derives from), or
    // an argument-out-of-range error naming "JointType". Unlinked.
    static std::unique_ptr<Joint> Create(const JointDef* jointDef);

    virtual FPVector2 GetAnchorA() const = 0;
    virtual FPVector2 GetAnchorB() const = 0;
    virtual FPVector2 GetReactionForce(FP inv_dt) const = 0;
    virtual FP GetReactionTorque(FP inv_dt) const = 0;
    virtual void Dump();
    virtual void ShiftOrigin(const FPVector2& newOrigin);
    virtual void Draw(physics::IDrawer* drawer);
    virtual void InitVelocityConstraints(physics::SolverData& data) = 0;
    virtual void SolveVelocityConstraints(physics::SolverData& data) = 0;
    // True when the joint's error is within tolerance.
    virtual bool SolvePositionConstraints(physics::SolverData& data) = 0;

protected:
    // Copies the shared settings; validates nothing.
    explicit Joint(const JointDef& def);

    // Wakes both bodies; a setting change must reach a sleeping pair.
    void WakeBodies();

private:
    friend class physics::World;

    joints::JointType _jointType = joints::JointType::UnknownJoint;
    // Reported to the destruction listener already: a joint goes with either
    // of its bodies, and both may be destroyed inside one another.
    bool _saidGoodbye = false;
};

} // namespace joints
