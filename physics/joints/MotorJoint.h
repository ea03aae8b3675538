#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/MotorJointDef.h"

namespace joints {

using physics::FPMatrix2x2;

// Steers body B toward a target pose relative to body A by removing a fraction
// of the pose error, measured once per step, through the velocities, with
// impulses capped per step by MaxForce × dt and MaxTorque × dt. No position
// correction.
class MotorJoint final : public Joint {
public:
    explicit MotorJoint(const MotorJointDef& def);

    // Wake body A, then body B, only when the offset really changes.
    void SetLinearOffset(const FPVector2& linearOffset);
    FPVector2 GetLinearOffset() const { return _linearOffset; }
    void SetAngularOffset(FP angularOffset);
    FP GetAngularOffset() const { return _angularOffset; }

    // Plain stores: they wake nothing and check nothing.
    void SetMaxForce(FP force) { _maxForce = force; }
    FP GetMaxForce() const { return _maxForce; }
    void SetMaxTorque(FP torque) { _maxTorque = torque; }
    FP GetMaxTorque() const { return _maxTorque; }
    void SetCorrectionFactor(FP factor) { _correctionFactor = factor; }
    FP GetCorrectionFactor() const { return _correctionFactor; }

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP invDt) const override;
    FP GetReactionTorque(FP invDt) const override;
    void Dump() override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    FP _angularError;
    FP _angularImpulse;
    physics::EffectiveMass::Inverse1 _angularMass;  // from the exact iA + iB: see EffectiveMass
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    FP _angularOffset;
    FP _correctionFactor;
    int _indexA = 0;
    int _indexB = 0;
    FP _invIa;
    FP _invIb;
    FP _invMassA;
    FP _invMassB;
    FPVector2 _linearError;
    FPVector2 _linearImpulse;
    physics::EffectiveMass::Inverse2 _linearMass;  // from the exact point matrix: see EffectiveMass
    FPVector2 _linearOffset;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _maxForce;
    FP _maxTorque;
    FPVector2 _rA;
    FPVector2 _rB;
};

} // namespace joints
