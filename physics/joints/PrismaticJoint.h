#pragma once
#include "physics/common/EffectiveMass.h"
#include "physics/common/MathUtils.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/PrismaticJointDef.h"

namespace joints {

class PrismaticJoint final : public Joint {
public:
    explicit PrismaticJoint(const PrismaticJointDef& def);

    FPVector2 LocalAnchorA;
    FPVector2 LocalAnchorB;
    FPVector2 LocalXAxisA;  // normalised
    // Perpendicular to LocalXAxisA and computed from it. Members are initialised in declaration
    // order, so it must stay declared after that axis.
    FPVector2 LocalYAxisA;
    FP ReferenceAngle;

    const FPVector2& GetLocalAnchorA() const { return LocalAnchorA; }
    const FPVector2& GetLocalAnchorB() const { return LocalAnchorB; }
    const FPVector2& GetLocalAxisA() const { return LocalXAxisA; }
    FP GetReferenceAngle() const { return ReferenceAngle; }
    bool IsLimitEnabled() const { return _enableLimit; }
    FP GetLowerLimit() const { return _lowerTranslation; }
    FP GetUpperLimit() const { return _upperTranslation; }
    bool IsMotorEnabled() const { return _enableMotor; }
    FP GetMotorSpeed() const { return _motorSpeed; }
    FP GetMaxMotorForce() const { return _maxMotorForce; }

    // Current translation along the axis and its rate.
    FP GetJointTranslation() const;
    FP GetJointSpeed() const;
    // Needs the inverse of the step that was just solved; another step length gives a wrong force.
    FP GetMotorForce(FP inv_dt) const { return _motorImpulse * inv_dt; }

    // Each setter wakes both bodies only when it changes something.
    void EnableLimit(bool flag);
    void SetLimits(FP lower, FP upper);
    void EnableMotor(bool flag);
    void SetMotorSpeed(FP speed);
    // A force within Settings::Epsilon of the stored one is ignored.
    void SetMaxMotorForce(FP force);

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
    // Applies an impulse d (32 more fraction bits) along the axis to the four
    // velocities, with the bodies' inverse masses and inertias (raw or fine).
    template <typename Inverse>
    void ApplyAxial(physics::EffectiveMass::Int128 d, const Inverse& mA, const Inverse& mB, const Inverse& iA,
                    const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB, FP& wB) const;
    FP AxialSpeed(const FPVector2& vA, FP wA, const FPVector2& vB, FP wB) const;
    template <typename Inverse>
    static physics::EffectiveMass::Matrix2 PerpendicularMass(const Inverse& mA, const Inverse& mB, const Inverse& iA,
                                                             const Inverse& iB, FP s1, FP s2);
    // Applies the perpendicular (X), angular (Y) and axial (Z) impulse f to
    // the two bodies' velocities or positions.
    template <typename Inverse>
    static void ApplyBlock(const physics::MathUtils::FineVector3& f, const FPVector2& perp, FP s1, FP s2,
                           const FPVector2& axis, FP a1, FP a2, const Inverse& mA, const Inverse& mB,
                           const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB, FP& wB);

    FPVector2 _impulse;  // X perpendicular, Y angular
    FP _motorImpulse;
    FP _lowerImpulse;
    FP _upperImpulse;
    FP _lowerTranslation;
    FP _upperTranslation;
    FP _maxMotorForce;
    FP _motorSpeed;
    bool _enableLimit;
    bool _enableMotor;
    int _indexA = 0;
    int _indexB = 0;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _invMassA;
    FP _invMassB;
    FP _invIA;
    FP _invIB;
    FPVector2 _axis;
    FPVector2 _perp;
    FP _s1;
    FP _s2;
    FP _a1;
    FP _a2;
    physics::EffectiveMass::Inverse2 _k;  // of the exact perpendicular block: see EffectiveMass
    FP _translation;
    physics::EffectiveMass::Inverse1 _axialMass;  // of the exact sum: see EffectiveMass
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
};

} // namespace joints
