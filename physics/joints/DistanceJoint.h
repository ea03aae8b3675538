#pragma once
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"

namespace joints {

class DistanceJoint final : public Joint {
public:
    explicit DistanceJoint(const DistanceJointDef& def);

    const FPVector2& GetLocalAnchorA() const { return _localAnchorA; }
    const FPVector2& GetLocalAnchorB() const { return _localAnchorB; }

    // Each setter zeroes only its own impulse and returns the value it stored.
    FP SetLength(FP length);
    FP SetMinLength(FP minLength);
    FP SetMaxLength(FP maxLength);
    // The anchor distance now, not the one of the last step.
    FP GetCurrentLength() const;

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
    // Applies the impulse P at the anchors, with the bodies' inverse masses
    // and inertias (raw or fine).
    template <typename Inverse>
    static void ApplyImpulse(const FPVector2& P, const FPVector2& rA, const FPVector2& rB, const Inverse& mA,
                             const Inverse& mB, const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA,
                             FPVector2& vB, FP& wB);

    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FP _bias;
    FP _gamma;
    FP _impulse;
    int _indexA = 0;
    int _indexB = 0;
    FP _invIa;
    FP _invIb;
    FP _invMassA;
    FP _invMassB;
    FPVector2 _localCenterA;
    FPVector2 _localCenterB;
    FP _mass;
    FPVector2 _rA;
    FPVector2 _rB;
    FPVector2 _u;
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    physics::FineInverse _fineGamma;   // the spring's softness with them
    FP _length;
    FP _minLength;
    FP _maxLength;
    FP _currentLength;
    FP _lowerImpulse;
    FP _upperImpulse;

public:
    // Spring settings; writing them wakes nothing and keeps the impulses.
    FP Stiffness;
    FP Damping;
    // The spring's effective mass of the current step.
    FP SoftMass;
};

} // namespace joints
