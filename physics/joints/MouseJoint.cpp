/*
 * Turns a soft spring between a world target and a point on body B into velocity changes. The
 * constructor fixes that point in B's frame. InitVelocityConstraints runs first in each step: it
 * copies B's state and derives the softness, the bias velocity and the mass matrix that
 * SolveVelocityConstraints then reads on every iteration. The impulse lives on between steps, so a
 * new step can start from the last one's result.
 */
#include "physics/joints/MouseJoint.h"

#include <type_traits>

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

using Products = InverseProducts;

} // namespace

MouseJoint::MouseJoint(const MouseJointDef& def) : Joint(def) {
    Target = def.Target;
    // Taken into B's frame with the transform B has now, so the first position error is about zero
    // and B is not jerked when the joint appears.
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

// The target is a world point and moves with the origin; the anchor is stored in B's frame and
// needs no change.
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

    _inverseB = InverseProducts::Body::Of(bodyB);
    const FP h = data.Step.Dt;
    const FP k = h * Stiffness;
    const FP g = (Damping + k) * h;
    _rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
    wB = AngularDampingFactor * wB;

    _inverseB.With(_invMassB, _invIb, [&](const auto& mB, const auto& iB) {
        using Inverse = std::decay_t<decltype(mB)>;
        if constexpr (std::is_same_v<Inverse, FP>) {
            _gamma = g;
            // The softness stays 0 when the step length, or both Damping and Stiffness, are 0,
            // which avoids a division by zero. The bias is then 0 too.
            if (_gamma != FP::Zero) _gamma = FP::One / _gamma;
        } else {
            _fineGamma = Products::Softness(g);
        }
        const Inverse& gamma = Products::Pick<Inverse>(_gamma, _fineGamma);
        // With h = 0.1, Stiffness 5 and Damping 0.7, k is 0.5, g is 0.12, gamma about 8.33 and
        // beta about 4.17: an error of 1 unit asks for a speed of about 4.17 units.
        _beta = Products::Times(k, gamma);

        // Exact, and solved rather than inverted (see EffectiveMass): a heavy
        // crate's entries are a few raw units, whose rounded products leave the
        // matrix singular.
        _mass = Products::Point(Inverse{}, mB, Inverse{}, iB, FPVector2::Zero, _rB, gamma).Inverse();

        _C = cB + _rB - Target;
        _C = FPVector2(_beta * _C.X, _beta * _C.Y);

        if (data.Step.WarmStarting) {
            _impulse = FPVector2(data.Step.DtRatio * _impulse.X, data.Step.DtRatio * _impulse.Y);
            vB += FPVector2(Products::Times(_impulse.X, mB), Products::Times(_impulse.Y, mB));
            wB += Products::Times(MathUtils::CrossWide(_rB, _impulse), iB);
        } else {
            // The solver adds to this total, so an old value left here would count against the
            // force limit and feed the softness term.
            _impulse = FPVector2::Zero;
        }
    });

    // Written back also without warm starting, so the spin damping lands.
    At(data.Velocities, _indexB).V = vB;
    At(data.Velocities, _indexB).W = wB;
}

void MouseJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vB = At(data.Velocities, _indexB).V;
    FP wB = At(data.Velocities, _indexB).W;

    const FP h = data.Step.Dt;

    _inverseB.With(_invMassB, _invIb, [&](const auto& mB, const auto& iB) {
        using Inverse = std::decay_t<decltype(mB)>;
        const Inverse& gamma = Products::Pick<Inverse>(_gamma, _fineGamma);
        const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB);
        // The gamma term grows with the impulse already given, so the spring yields instead of
        // holding the point rigidly.
        const FPVector2 v = cdot + _C + FPVector2(Products::Times(_impulse.X, gamma), Products::Times(_impulse.Y, gamma));
        // The squares without wrapping: a heavy crate's impulse and limit pass
        // 46,341 units, whose raw squares leave 64 bits.
        const FP maxImpulse = MaxForce * h;
        const MathUtils::FineVector2 impulse =
            physics::EffectiveMass::Accumulate(_impulse, _mass.Solve(-v), [maxImpulse](const FPVector2& total) {
                // The limit applies to the total, not to one iteration's share. A total of (30,
                // 40) with a limit of 25 has length 50, so s is 0.5 and (15, 20) remains. A zero
                // total returns here and never reaches the division.
                if (MathUtils::LengthSquaredWide(total) <= MathUtils::SquareWide(maxImpulse)) return total;
                const FP s = maxImpulse / MathUtils::Length(total);
                return FPVector2(s * total.X, s * total.Y);
            });

        vB += Products::Change(impulse, mB);
        wB += Products::Turn(_rB, impulse, iB);
    });
    At(data.Velocities, _indexB).V = vB;
    At(data.Velocities, _indexB).W = wB;
}

bool MouseJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
