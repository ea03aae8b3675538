#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/WheelJointDef.h"

namespace joints {

class WheelJoint final : public Joint {
public:
    explicit WheelJoint(const WheelJointDef& def);

    const FPVector2& GetLocalAnchorA() const { return _localAnchorA; }
    const FPVector2& GetLocalAnchorB() const { return _localAnchorB; }
    const FPVector2& GetLocalAxisA() const { return _localXAxisA; }
    bool IsLimitEnabled() const { return _enableLimit; }
    FP GetLowerLimit() const { return _lowerTranslation; }
    FP GetUpperLimit() const { return _upperTranslation; }
    bool IsMotorEnabled() const { return _enableMotor; }
    FP GetMotorSpeed() const { return _motorSpeed; }
    FP GetMaxMotorTorque() const { return _maxMotorTorque; }
    FP GetStiffness() const { return _stiffness; }
    FP GetDamping() const { return _damping; }

    FP GetJointTranslation() const;
    FP GetJointLinearSpeed() const;
    FP GetJointAngle() const;
    FP GetJointAngularSpeed() const;
    // Takes the inverse of the step length, as the reaction getters do, and reports the impulse
    // accumulated by the latest solve.
    FP GetMotorTorque(FP inv_dt) const { return inv_dt * _motorImpulse; }

    // Limit and motor setters wake both bodies only when they change something;
    // the spring setters never wake.
    void EnableLimit(bool flag);
    void SetLimits(FP lower, FP upper);
    void EnableMotor(bool flag);
    void SetMotorSpeed(FP speed);
    void SetMaxMotorTorque(FP torque);
    // Takes effect at the next InitVelocityConstraints, because the velocity iterations read the
    // derived mass, bias and softness instead.
    void SetStiffness(FP stiffness) { _stiffness = stiffness; }
    void SetDamping(FP damping) { _damping = damping; }

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    // Raises corelib::NotImplementedException: this kind has no creation text.
    void Dump() override;
    void Draw(physics::IDrawer* drawer) override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    // Applies an impulse f (32 more fraction bits) along u, with lever arms
    // sA and sB, to two velocities or positions, with the bodies' inverse
    // masses and inertias (raw or fine).
    template <typename Inverse>
    static void Apply(physics::EffectiveMass::Int128 f, const FPVector2& u, FP sA, FP sB, const Inverse& mA,
                      const Inverse& mB, const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB,
                      FP& wB);
    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FPVector2 _localXAxisA;
    FPVector2 _localYAxisA;
    FP _impulse;
    FP _motorImpulse;
    FP _springImpulse;
    FP _lowerImpulse;
    FP _upperImpulse;
    FP _translation;
    FP _lowerTranslation;
    FP _upperTranslation;
    FP _maxMotorTorque;
    FP _motorSpeed;
    bool _enableLimit;
    bool _enableMotor;
    FP _stiffness;
    FP _damping;
    int _indexA = 0;
    int _indexB = 0;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _invMassA;
    FP _invMassB;
    FP _invIA;
    FP _invIB;
    FPVector2 _ax;
    FPVector2 _ay;
    FP _sAx;
    FP _sBx;
    FP _sAy;
    FP _sBy;
    // Effective masses, exact and not inverted: see EffectiveMass.
    physics::EffectiveMass::Inverse1 _mass;
    physics::EffectiveMass::Inverse1 _motorMass;
    physics::EffectiveMass::Inverse1 _axialMass;
    physics::EffectiveMass::Inverse1 _springMass;
    FP _springMassBelowZero;  // a softness that outweighs the mass: the sum, not inverted
    FP _bias;
    FP _gamma;
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    physics::FineInverse _fineGamma;   // the spring's softness with them
};

} // namespace joints
