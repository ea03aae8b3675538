#pragma once
#include "physics/joints/InverseProducts.h"
#include "physics/joints/Joint.h"
#include "physics/joints/PulleyJointDef.h"

namespace joints {

// Keeps lengthA + ratio × lengthB of the two rope segments (ground anchor to
// body anchor) at its value at creation. A segment of at most ten slops has no
// direction and transmits nothing.
class PulleyJoint final : public Joint {
public:
    explicit PulleyJoint(const PulleyJointDef& def);

    FPVector2 GetGroundAnchorA() const { return _groundAnchorA; }
    FPVector2 GetGroundAnchorB() const { return _groundAnchorB; }
    // The lengths given at creation.
    FP GetLengthA() const { return _lengthA; }
    FP GetLengthB() const { return _lengthB; }
    FP GetRatio() const { return _ratio; }
    // The lengths of the current pose.
    FP GetCurrentLengthA() const;
    FP GetCurrentLengthB() const;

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
    // Unit rope directions (or zero when a segment is too short) and the
    // effective mass along the ropes, from centres and arms.
    void RopeDirections(const FPVector2& cA, const FPVector2& rA, const FPVector2& cB, const FPVector2& rB,
                        FPVector2& uA, FPVector2& uB, FP& mass, FP& lengthA, FP& lengthB) const;
    // Applies the rope impulse (A's share; B takes it times the ratio) to
    // two velocities or positions.
    void Apply(FP impulse, const FPVector2& uA, const FPVector2& rA, const FPVector2& uB, const FPVector2& rB,
               FPVector2& vA, FP& wA, FPVector2& vB, FP& wB) const;

    FP _constant;
    FP _lengthA;
    FP _lengthB;
    FPVector2 _localAnchorA;
    FPVector2 _localAnchorB;
    FP _ratio;
    FPVector2 _groundAnchorA;
    FPVector2 _groundAnchorB;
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
    InverseProducts::Pair _inverses;  // heavy or large bodies': see InverseProducts
    FPVector2 _uA;
    FPVector2 _uB;
};

} // namespace joints
