/*
 * Slows the relative slide and spin of two bodies with impulses held within a force and a torque
 * limit. Each step starts in InitVelocityConstraints, which caches indices, inverse masses, arms
 * and effective masses that SolveVelocityConstraints then reuses, so it has to run first. The
 * accumulated impulses stay in the joint between calls, and the reaction getters turn them into
 * force and torque.
 */
#include "physics/joints/FrictionJoint.h"

#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "physics/joints/LimitedPointImpulse.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

namespace {
using Products = InverseProducts;
} // namespace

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
    // Impulse is force times time, so multiplying by 1/dt gives the force.
    return {_linearImpulse.X * inv_dt, _linearImpulse.Y * inv_dt};
}

FP FrictionJoint::GetReactionTorque(FP inv_dt) const { return _angularImpulse * inv_dt; }

void FrictionJoint::Dump() {}

void FrictionJoint::InitVelocityConstraints(physics::SolverData& data) {
    physics::Body& bodyA = Require(BodyA);
    physics::Body& bodyB = Require(BodyB);
    CopyBodySolverState(bodyA, _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(bodyB, _indexB, _localCenterB, _invMassB, _invIb);
    _inverses.Load(bodyA, bodyB);

    const FP aA = At(data.Positions, _indexA).Angle;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);


    // Arms run from the centre of mass, not the body origin, hence the subtraction of the local
    // centre before rotating.
    _rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    const FPVector2& rA = _rA;
    const FPVector2& rB = _rB;

    // Exact, and solved rather than inverted (see EffectiveMass): a heavy
    // body's entries are a few raw units, whose rounded products leave the
    // matrix singular, and a small body's inverted masses round to 0.
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        // The velocities are handed over along with the accumulated impulses, so they are stored
        // back after this call.
        SetUpPointAndAngularRows(data.Step, mA, mB, iA, iB, rA, rB, _linearMass, _angularMass, _linearImpulse,
                                 _angularImpulse, vA, wA, vB, wB);
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void FrictionJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP h = data.Step.Dt;

    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using E = physics::EffectiveMass;
        // Angular first, so the linear part sees the spin it leaves.
        {
            const FP maxImpulse = MathUtils::MulWide(_maxTorque, h);
            // The limit applies to the running total, not to this iteration's share: a torque of 6
            // and a step of 0.5 keep the total within -3 to 3.
            const E::Int128 impulse = E::Accumulate(_angularImpulse, _angularMass.Solve(wA - wB), [maxImpulse](FP total) {
                return MathUtils::Clamp(total, -maxImpulse, maxImpulse);
            });
            // A and B get opposite signs: with wA = 1 and wB = 3 the impulse is negative, which
            // speeds A up and slows B down.
            wA -= Products::Change(impulse, iA);
            wB += Products::Change(impulse, iB);
        }

        {
            // Velocity of B's anchor relative to A's, built from the spins just updated above.
            const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
            SolveLimitedPointImpulse(_linearMass, cdot, MathUtils::MulWide(_maxForce, h), _linearImpulse, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

// Friction acts on velocity and has no target pose, so there is no position error to report.
bool FrictionJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
