#include "physics/joints/FrictionJoint.h"

#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

FrictionJoint::FrictionJoint(const FrictionJointDef& def)
    : Joint(def),
      _localAnchorA(def.LocalAnchorA),
      _localAnchorB(def.LocalAnchorB),
      _maxForce(def.MaxForce),
      _maxTorque(def.MaxTorque) {}

FPVector2 FrictionJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 FrictionJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 FrictionJoint::GetReactionForce(FP inv_dt) const {
    return {_linearImpulse.X * inv_dt, _linearImpulse.Y * inv_dt};
}

FP FrictionJoint::GetReactionTorque(FP inv_dt) const { return _angularImpulse * inv_dt; }

void FrictionJoint::Dump() {}

void FrictionJoint::InitVelocityConstraints(physics::SolverData& data) {
    physics::Body& bodyA = Require(BodyA);
    physics::Body& bodyB = Require(BodyB);
    CopyBodySolverState(bodyA, _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(bodyB, _indexB, _localCenterB, _invMassB, _invIb);

    const FP aA = At(data.Positions, _indexA).Angle;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;

    _rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    const FPVector2& rA = _rA;
    const FPVector2& rB = _rB;

    FPMatrix2x2 k;
    k.M00 = mA + mB + (rA.Y * iA) * rA.Y + (rB.Y * iB) * rB.Y;
    k.M11 = mA + mB + (rA.X * iA) * rA.X + (rB.X * iB) * rB.X;
    k.M10 = ((-iA) * rA.X) * rA.Y - (iB * rB.X) * rB.Y;
    k.M01 = k.M10;
    _linearMass = k.Inverse();

    _angularMass = iA + iB;
    if (_angularMass > FP::Zero) _angularMass = FP::One / _angularMass;

    if (data.Step.WarmStarting) {
        const FP ratio = data.Step.DtRatio;
        _linearImpulse = FPVector2(ratio * _linearImpulse.X, ratio * _linearImpulse.Y);
        _angularImpulse = ratio * _angularImpulse;
        const FPVector2 p = _linearImpulse;
        vA -= p * mA;
        wA -= (MathUtils::Cross(rA, p) + _angularImpulse) * iA;
        vB += p * mB;
        wB += (MathUtils::Cross(rB, p) + _angularImpulse) * iB;
    } else {
        _linearImpulse = FPVector2::Zero;
        _angularImpulse = FP::Zero;
    }

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void FrictionJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;
    const FP h = data.Step.Dt;

    // Angular first, so the linear part sees the spin it leaves.
    {
        FP impulse = (wA - wB) * _angularMass;
        const FP oldImpulse = _angularImpulse;
        const FP maxImpulse = _maxTorque * h;
        _angularImpulse = MathUtils::Clamp(oldImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = _angularImpulse - oldImpulse;
        wA -= impulse * iA;
        wB += impulse * iB;
    }

    {
        const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
        FPVector2 impulse = -MathUtils::Mul(_linearMass, cdot);
        const FPVector2 oldImpulse = _linearImpulse;
        _linearImpulse += impulse;

        const FP maxImpulse = _maxForce * h;
        // The squares without wrapping (impulses beyond 46,341 units).
        if (MathUtils::LengthSquaredWide(_linearImpulse) > MathUtils::SquareWide(maxImpulse)) {
            _linearImpulse = FPVector2::Normalize(_linearImpulse);
            _linearImpulse = FPVector2(_linearImpulse.X * maxImpulse, _linearImpulse.Y * maxImpulse);
        }

        impulse = _linearImpulse - oldImpulse;
        vA -= impulse * mA;
        wA -= MathUtils::Cross(_rA, impulse) * iA;
        vB += impulse * mB;
        wB += MathUtils::Cross(_rB, impulse) * iB;
    }

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool FrictionJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
