#include "physics/joints/FrictionJoint.h"

#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

namespace {

physics::Body& Require(physics::Body* body) {
    if (body == nullptr) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    return *body;
}

} // namespace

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
    _indexA = bodyA.IslandIndex;
    _indexB = bodyB.IslandIndex;
    _localCenterA = bodyA.Sweep.LocalCenter;
    _localCenterB = bodyB.Sweep.LocalCenter;
    _invMassA = bodyA.InvMass;
    _invMassB = bodyB.InvMass;
    _invIa = bodyA.InverseInertia;
    _invIb = bodyB.InverseInertia;

    const auto a = static_cast<std::size_t>(_indexA);
    const auto b = static_cast<std::size_t>(_indexB);
    const FP aA = data.Positions[a].Angle;
    const FP aB = data.Positions[b].Angle;
    FPVector2 vA = data.Velocities[a].V;
    FP wA = data.Velocities[a].W;
    FPVector2 vB = data.Velocities[b].V;
    FP wB = data.Velocities[b].W;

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

    data.Velocities[a].V = vA;
    data.Velocities[a].W = wA;
    data.Velocities[b].V = vB;
    data.Velocities[b].W = wB;
}

void FrictionJoint::SolveVelocityConstraints(physics::SolverData& data) {
    const auto a = static_cast<std::size_t>(_indexA);
    const auto b = static_cast<std::size_t>(_indexB);
    FPVector2 vA = data.Velocities[a].V;
    FP wA = data.Velocities[a].W;
    FPVector2 vB = data.Velocities[b].V;
    FP wB = data.Velocities[b].W;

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
        if (_linearImpulse.X * _linearImpulse.X + _linearImpulse.Y * _linearImpulse.Y > maxImpulse * maxImpulse) {
            _linearImpulse = FPVector2::Normalize(_linearImpulse);
            _linearImpulse = FPVector2(_linearImpulse.X * maxImpulse, _linearImpulse.Y * maxImpulse);
        }

        impulse = _linearImpulse - oldImpulse;
        vA -= impulse * mA;
        wA -= MathUtils::Cross(_rA, impulse) * iA;
        vB += impulse * mB;
        wB += MathUtils::Cross(_rB, impulse) * iB;
    }

    data.Velocities[a].V = vA;
    data.Velocities[a].W = wA;
    data.Velocities[b].V = vB;
    data.Velocities[b].W = wB;
}

bool FrictionJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
