#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/RevoluteJointDef.h"

namespace joints {

class RevoluteJoint final : public Joint {
public:
    explicit RevoluteJoint(const RevoluteJointDef& def);

    // Public, and read directly by the solver; a write takes effect without waking the bodies,
    // unlike the setters.
    FP ReferenceAngle;

    const FPVector2& GetLocalAnchorA() const { return LocalAnchorA; }
    const FPVector2& GetLocalAnchorB() const { return LocalAnchorB; }
    FP GetReferenceAngle() const { return ReferenceAngle; }
    bool IsLimitEnabled() const { return _enableLimit; }
    FP GetLowerLimit() const { return _lowerAngle; }
    FP GetUpperLimit() const { return _upperAngle; }
    bool IsMotorEnabled() const { return _enableMotor; }
    FP GetMotorSpeed() const { return _motorSpeed; }
    FP GetMaxMotorTorque() const { return _maxMotorTorque; }

    // Current relative angle and angular speed of B against A.
    FP GetJointAngle() const;
    FP GetJointSpeed() const;
    // The motor's share alone; GetReactionTorque adds the limits.
    FP GetMotorTorque(FP inv_dt) const { return _motorImpulse * inv_dt; }

    // Each setter wakes both bodies only when it changes something.
    void EnableLimit(bool flag);
    void EnableMotor(bool flag);
    void SetMotorSpeed(FP speed);
    void SetMaxMotorTorque(FP torque);
    // Limits within Settings::Epsilon of the stored ones are ignored.
    void SetLimits(FP lower, FP upper);

    FPVector2 GetAnchorA() const override;
    FPVector2 GetAnchorB() const override;
    FPVector2 GetReactionForce(FP inv_dt) const override;
    FP GetReactionTorque(FP inv_dt) const override;
    void Dump() override;
    void Draw(physics::IDrawer* drawer) override;
    void InitVelocityConstraints(physics::SolverData& data) override;
    void SolveVelocityConstraints(physics::SolverData& data) override;
    bool SolvePositionConstraints(physics::SolverData& data) override;

private:
    bool _enableLimit;
    bool _enableMotor;
    FPVector2 _impulse;
    int _indexA = 0;
    int _indexB = 0;
    FP _invIa;
    FP _invIb;
    physics::EffectiveMass::Inverse2 _K;  // of the exact point matrix: see EffectiveMass
    FP _angle;
    physics::EffectiveMass::Inverse1 _axialMass;  // of the exact iA + iB: see EffectiveMass
    FP _invMassA;
    FP _invMassB;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _lowerAngle;
    FP _maxMotorTorque;
    FP _motorImpulse;
    FP _lowerImpulse;
    FP _upperImpulse;
    FP _motorSpeed;
    FPVector2 _rA;
    FPVector2 _rB;
    FP _upperAngle;
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts

public:
    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
};

} // namespace joints
