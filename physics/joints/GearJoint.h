#pragma once
#include "physics/joints/GearJointDef.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"

namespace joints {

// Holds coordinateA + ratio × coordinateB at its value at construction, where
// each coordinate is a coupled joint's angle (revolute) or translation
// (prismatic). Acts on four bodies: A and B are the coupled joints' bodies B,
// C and D their bodies A. The coupled joints are not owned; destroy the gear
// first. Should one of them be gone anyway, the gear stops acting.
class GearJoint final : public Joint {
public:
    explicit GearJoint(const GearJointDef& def);

    joints::Joint* GetJoint1() const { return _joint1; }
    joints::Joint* GetJoint2() const { return _joint2; }
    FP GetRatio() const { return _ratio; }
    // Plain store: the constant stays, nothing wakes.
    void SetRatio(FP ratio) { _ratio = ratio; }
    // The world calls this before it frees any joint, so that a later joint
    // at the same address is never taken for a coupled one.
    void ForgetCoupledJoint(const Joint* joint);

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    struct Jacobian;
    Jacobian Build(FP aA, FP aB, FP aC, FP aD, FP& mass) const;
    // The effective mass of the rows j: from the raw inverse sum, or exact
    // from the fine inverses of heavy or large bodies.
    FP EffectiveMass(const Jacobian& j, FP rawSum) const;
    // Applies the impulse I along the rows to the four bodies' velocities or
    // positions: A and B take it, C and D give it back.
    void PushAll(FP I, const Jacobian& j, FPVector2& xA, FP& aA, FPVector2& xB, FP& aB, FPVector2& xC, FP& aC,
                 FPVector2& xD, FP& aD) const;
    static bool Linked(const physics::Body* moving, const Joint* joint, const physics::Body* ground);
    bool CoupledJointsLinked() const;
    // Only while the coupled joints are linked.
    bool AllFourInTheIsland() const;
    bool IndicesFit(const physics::SolverData& data) const;

    physics::Body* _bodyC = nullptr;
    physics::Body* _bodyD = nullptr;
    FP _constant;
    joints::Joint* _joint1 = nullptr;
    joints::Joint* _joint2 = nullptr;
    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FPVector2 _localAnchorC;
    FPVector2 _localAnchorD;
    FPVector2 _localAxisC;
    FPVector2 _localAxisD;
    FP _referenceAngleA;
    FP _referenceAngleB;
    joints::JointType _typeA = joints::JointType::UnknownJoint;
    joints::JointType _typeB = joints::JointType::UnknownJoint;
    FP _iA;
    FP _iB;
    FP _iC;
    FP _iD;
    FP _impulse;
    int _indexA = 0;
    int _indexB = 0;
    int _indexC = 0;
    int _indexD = 0;
    FPVector2 _jvAc;
    FPVector2 _jvBd;
    FP _jwA;
    FP _jwB;
    FP _jwC;
    FP _jwD;
    FPVector2 _lcA;
    FPVector2 _lcB;
    FPVector2 _lcC;
    FPVector2 _lcD;
    FP _mA;
    FP _mB;
    FP _mC;
    FP _mD;
    FP _mass;
    FP _ratio;
    InverseProducts::Body _fineA, _fineB, _fineC, _fineD;  // heavy or large bodies': see InverseProducts
    bool _fine = false;
    // False for a step whose set-up found a coupled joint gone.
    bool _active = false;
};

} // namespace joints
