#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/MouseJointDef.h"

namespace joints {

using physics::FPMatrix2x2;

// Pulls the point of body B that lay at the target when the joint was made
// toward the (movable) target. No position correction; every set-up also damps
// body B's spin by a fixed factor.
class MouseJoint final : public Joint {
public:
    explicit MouseJoint(const MouseJointDef& def);

    // Wakes body B only when the target really changes.
    void SetTarget(const FPVector2& target);

    // Direct writes wake nothing; they take effect at the next set-up.
    FP Damping;
    FP Stiffness;
    FP MaxForce;
    FPVector2 Target;

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const FPVector2& newOrigin) override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    FPVector2 _localAnchorB;
    FP _beta;
    FPVector2 _C;  // position error times _beta
    FP _gamma;
    FPVector2 _impulse;
    int _indexB = 0;
    FP _invIb;
    FP _invMassB;
    FPVector2 _localCenterB;
    physics::EffectiveMass::Inverse2 _mass;  // of the exact soft point matrix: see EffectiveMass
    FPVector2 _rB;
    InverseProducts::Body _inverseB;  // a heavy or large body's: see InverseProducts
    physics::FineInverse _fineGamma;   // the softness with them
};

} // namespace joints
