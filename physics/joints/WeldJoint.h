#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/WeldJointDef.h"

namespace joints {

using physics::FPMatrix3x3;
using physics::FPVector3;

// Keeps an anchor of body A on an anchor of body B and the relative angle at
// the reference angle. With Stiffness 0 the point and angle rows are solved as
// one 3x3 block; with a positive Stiffness the angle becomes a soft spring and
// is left out of position correction.
class WeldJoint final : public Joint {
public:
    explicit WeldJoint(const WeldJointDef& def);

    FPVector2 GetLocalAnchorA() const { return _localAnchorA; }
    FPVector2 GetLocalAnchorB() const { return _localAnchorB; }
    FP GetReferenceAngle() const { return _referenceAngle; }

    // Read at every set-up and iteration; writing them wakes nothing.
    FP Stiffness;  // 0 = rigid
    FP Damping;

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FP _referenceAngle;
    FP _bias;
    FP _gamma;
    FPVector3 _impulse;  // X, Y linear, Z angular
    int _indexA = 0;
    int _indexB = 0;
    FP _invIa;
    FP _invIb;
    FP _invMassA;
    FP _invMassB;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _angularMass;               // the soft angle's effective mass
    // Of the exact constraint matrix (see EffectiveMass), and of its point block.
    physics::EffectiveMass::Inverse3 _mass;
    physics::EffectiveMass::Inverse2 _pointMass;
    FPVector2 _rA;
    FPVector2 _rB;
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    physics::FineInverse _fineGamma;   // the soft angle's softness with them
};

} // namespace joints
