#pragma once
#include "physics/joints/FrictionJointDef.h"
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"

namespace joints {

using physics::FPMatrix2x2;

// Top-down friction between two bodies: the relative velocity at the anchor
// and the relative spin are removed with impulses capped per step by
// MaxForce × dt and MaxTorque × dt. No position correction.
class FrictionJoint final : public Joint {
public:
    explicit FrictionJoint(const FrictionJointDef& def);

    // Plain access; writing wakes nothing and checks nothing.
    FP MaxForce() const { return _maxForce; }
    void SetMaxForce(FP value) { _maxForce = value; }
    FP MaxTorque() const { return _maxTorque; }
    void SetMaxTorque(FP value) { _maxTorque = value; }

    FPVector2 GetLocalAnchorA() const { return _localAnchorA; }
    FPVector2 GetLocalAnchorB() const { return _localAnchorB; }

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    FP _angularImpulse;
    physics::EffectiveMass::Inverse1 _angularMass;  // from the exact iA + iB: see EffectiveMass
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    int _indexA = 0;
    int _indexB = 0;
    FP _invIa;
    FP _invIb;
    FP _invMassA;
    FP _invMassB;
    FPVector2 _linearImpulse;
    physics::EffectiveMass::Inverse2 _linearMass;  // from the exact point matrix: see EffectiveMass
    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _maxForce;
    FP _maxTorque;
    FPVector2 _rA;
    FPVector2 _rB;
};

} // namespace joints
