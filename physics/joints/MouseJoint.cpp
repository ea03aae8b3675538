#include "physics/joints/MouseJoint.h"

#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

namespace {

// Fixed spin damping of body B at each set-up.
constexpr FP AngularDampingFactor = FP::FromRaw(64225);  // 0.98

} // namespace

MouseJoint::MouseJoint(const MouseJointDef& def) : Joint(def) {
    Target = def.Target;
    _localAnchorB = MathUtils::MulT(Require(BodyB).Transform, Target);
    MaxForce = def.MaxForce;
    Stiffness = def.Stiffness;
    Damping = def.Damping;
}

void MouseJoint::SetTarget(const FPVector2& target) {
    if (target.X != Target.X || target.Y != Target.Y) {
        Require(BodyB).SetIsAwake(true);
        Target = target;
    }
}

FPVector2 MouseJoint::GetAnchorA() const { return Target; }

FPVector2 MouseJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 MouseJoint::GetReactionForce(FP inv_dt) const { return {_impulse.X * inv_dt, _impulse.Y * inv_dt}; }

FP MouseJoint::GetReactionTorque(FP inv_dt) const { return FP::Zero * inv_dt; }

void MouseJoint::Dump() { physics::DumpLogger::Log("Mouse joint dumping is not supported."); }

void MouseJoint::ShiftOrigin(const FPVector2& newOrigin) { Target -= newOrigin; }

void MouseJoint::InitVelocityConstraints(physics::SolverData& data) {
    physics::Body& bodyB = Require(BodyB);
    _indexB = bodyB.IslandIndex;
    _localCenterB = bodyB.Sweep.LocalCenter;
    _invMassB = bodyB.InvMass;
    _invIb = bodyB.InverseInertia;

    const FPVector2 cB = At(data.Positions, _indexB).Center;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vB = At(data.Velocities, _indexB).V;
    FP wB = At(data.Velocities, _indexB).W;
    const Rotation qB(aB);

    const FP mB = _invMassB, iB = _invIb;
    const FP h = data.Step.Dt;

    const FP k = h * Stiffness;
    _gamma = (Damping + k) * h;
    if (_gamma != FP::Zero) _gamma = FP::One / _gamma;
    _beta = _gamma * k;

    _rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);

    // Exact, and solved rather than inverted (see EffectiveMass): a heavy
    // crate's entries are a few raw units, whose rounded products leave the
    // matrix singular.
    _mass = physics::EffectiveMass::Point(FP::Zero, mB, FP::Zero, iB, FPVector2::Zero, _rB, _gamma).Inverse();

    _C = cB + _rB - Target;
    _C = FPVector2(_beta * _C.X, _beta * _C.Y);

    wB = AngularDampingFactor * wB;

    if (data.Step.WarmStarting) {
        _impulse = FPVector2(data.Step.DtRatio * _impulse.X, data.Step.DtRatio * _impulse.Y);
        vB += FPVector2(mB * _impulse.X, mB * _impulse.Y);
        wB += MathUtils::Cross(_rB, _impulse) * iB;
    } else {
        _impulse = FPVector2::Zero;
    }

    // Written back also without warm starting, so the spin damping lands.
    At(data.Velocities, _indexB).V = vB;
    At(data.Velocities, _indexB).W = wB;
}

void MouseJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vB = At(data.Velocities, _indexB).V;
    FP wB = At(data.Velocities, _indexB).W;

    const FP mB = _invMassB, iB = _invIb;
    const FP h = data.Step.Dt;

    const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB);
    const FPVector2 v = cdot + _C + FPVector2(_impulse.X * _gamma, _impulse.Y * _gamma);
    // The squares without wrapping: a heavy crate's impulse and limit pass
    // 46,341 units, whose raw squares leave 64 bits.
    const FP maxImpulse = MaxForce * h;
    const MathUtils::FineVector2 impulse =
        physics::EffectiveMass::Accumulate(_impulse, _mass.Solve(-v), [maxImpulse](const FPVector2& total) {
            if (MathUtils::LengthSquaredWide(total) <= MathUtils::SquareWide(maxImpulse)) return total;
            const FP s = maxImpulse / MathUtils::Length(total);
            return FPVector2(s * total.X, s * total.Y);
        });

    vB += MathUtils::MulRound(impulse, mB);
    wB += MathUtils::CrossMulRound(_rB, impulse, iB);
    At(data.Velocities, _indexB).V = vB;
    At(data.Velocities, _indexB).W = wB;
}

bool MouseJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
