#include "physics/joints/MotorJoint.h"

#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

namespace {

physics::Body& Require(physics::Body* body) {
    if (body == nullptr) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    return *body;
}

} // namespace

MotorJoint::MotorJoint(const MotorJointDef& def)
    : Joint(def),
      _angularOffset(def.AngularOffset),
      _correctionFactor(def.CorrectionFactor),
      _linearOffset(def.LinearOffset),
      _maxForce(def.MaxForce),
      _maxTorque(def.MaxTorque) {}

void MotorJoint::SetLinearOffset(const FPVector2& linearOffset) {
    if (linearOffset.X == _linearOffset.X && linearOffset.Y == _linearOffset.Y) return;
    Require(BodyA).SetIsAwake(true);
    Require(BodyB).SetIsAwake(true);
    _linearOffset = linearOffset;
}

void MotorJoint::SetAngularOffset(FP angularOffset) {
    if (angularOffset == _angularOffset) return;
    Require(BodyA).SetIsAwake(true);
    Require(BodyB).SetIsAwake(true);
    _angularOffset = angularOffset;
}

FPVector2 MotorJoint::GetAnchorA() const { return Require(BodyA).Transform.Position; }

FPVector2 MotorJoint::GetAnchorB() const { return Require(BodyB).Transform.Position; }

FPVector2 MotorJoint::GetReactionForce(FP invDt) const {
    return {_linearImpulse.X * invDt, _linearImpulse.Y * invDt};
}

FP MotorJoint::GetReactionTorque(FP invDt) const { return _angularImpulse * invDt; }

void MotorJoint::Dump() {
    const physics::Body& bodyA = Require(BodyA);
    const physics::Body& bodyB = Require(BodyB);
    physics::DumpLogger::Log("  MotorJointDef jd;");
    physics::DumpLogger::Log(corelib::Format("  jd.bodyA = bodies[{0}];", bodyA.IslandIndex));
    physics::DumpLogger::Log(corelib::Format("  jd.bodyB = bodies[{0}];", bodyB.IslandIndex));
    physics::DumpLogger::Log(corelib::Format("  jd.collideConnected = bool({0});", CollideConnected));
    physics::DumpLogger::Log(corelib::Format("  jd.linearOffset.Set({0}, {1});", _linearOffset.X, _linearOffset.Y));
    physics::DumpLogger::Log(corelib::Format("  jd.angularOffset = {0};", _angularOffset));
    physics::DumpLogger::Log(corelib::Format("  jd.maxForce = {0};", _maxForce));
    physics::DumpLogger::Log(corelib::Format("  jd.maxTorque = {0};", _maxTorque));
    physics::DumpLogger::Log(corelib::Format("  jd.correctionFactor = {0};", _correctionFactor));
    physics::DumpLogger::Log(corelib::Format("  joints[{0}] = world.CreateJoint(&jd);", Index));
}

void MotorJoint::InitVelocityConstraints(physics::SolverData& data) {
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
    const FPVector2 cA = data.Positions[a].Center;
    const FP aA = data.Positions[a].Angle;
    const FPVector2 cB = data.Positions[b].Center;
    const FP aB = data.Positions[b].Angle;
    FPVector2 vA = data.Velocities[a].V;
    FP wA = data.Velocities[a].W;
    FPVector2 vB = data.Velocities[b].V;
    FP wB = data.Velocities[b].W;

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;

    // A's arm reaches the target point; B's reaches B's origin.
    _rA = MathUtils::Mul(Rotation(aA), _linearOffset - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), -_localCenterB);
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

    _linearError = cB + rB - cA - rA;
    _angularError = aB - aA - _angularOffset;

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

void MotorJoint::SolveVelocityConstraints(physics::SolverData& data) {
    const auto a = static_cast<std::size_t>(_indexA);
    const auto b = static_cast<std::size_t>(_indexB);
    FPVector2 vA = data.Velocities[a].V;
    FP wA = data.Velocities[a].W;
    FPVector2 vB = data.Velocities[b].V;
    FP wB = data.Velocities[b].W;

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;
    const FP h = data.Step.Dt;
    const FP correction = _correctionFactor * data.Step.InvDt;

    {
        const FP cdot = wB - wA + correction * _angularError;
        FP impulse = (-_angularMass) * cdot;
        const FP oldImpulse = _angularImpulse;
        const FP maxImpulse = _maxTorque * h;
        _angularImpulse = MathUtils::Clamp(oldImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = _angularImpulse - oldImpulse;
        wA -= impulse * iA;
        wB += impulse * iB;
    }

    {
        const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA) +
                               FPVector2(correction * _linearError.X, correction * _linearError.Y);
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

bool MotorJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
