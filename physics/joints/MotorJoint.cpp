/*
 * Drives body B towards a target position and angle given in body A's frame, with bounded force
 * and torque. Each step's set-up stores the arms, errors and effective masses and applies the warm
 * start; the velocity passes then read them, so set-up must come first. Position error is worked
 * off through a velocity bias, not by moving the bodies directly.
 */
#include "physics/joints/MotorJoint.h"

#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "physics/joints/LimitedPointImpulse.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace joints {

namespace {
using Products = InverseProducts;
} // namespace

using physics::MathUtils;
using physics::Rotation;

// Takes the settings unchecked; a null body is accepted here and throws only when a later call
// reaches Require.
MotorJoint::MotorJoint(const MotorJointDef& def)
    : Joint(def),
      _angularOffset(def.AngularOffset),
      _correctionFactor(def.CorrectionFactor),
      _linearOffset(def.LinearOffset),
      _maxForce(def.MaxForce),
      _maxTorque(def.MaxTorque) {}

void MotorJoint::SetLinearOffset(const FPVector2& linearOffset) {
    // Setting the same value again must not wake a sleeping pair. A real change wakes both bodies,
    // or the new target would go unsolved while they sleep.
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

// The anchors are the bodies' origins, not the target point.
FPVector2 MotorJoint::GetAnchorA() const { return Require(BodyA).Transform.Position; }

FPVector2 MotorJoint::GetAnchorB() const { return Require(BodyB).Transform.Position; }

// Turns the accumulated impulse into a force, so invDt should be that of the step that produced
// it: 0.5 at 60 steps per second reads 30.
FPVector2 MotorJoint::GetReactionForce(FP invDt) const {
    return {_linearImpulse.X * invDt, _linearImpulse.Y * invDt};
}

FP MotorJoint::GetReactionTorque(FP invDt) const { return _angularImpulse * invDt; }

void MotorJoint::Dump() {
    const physics::Body& bodyA = Require(BodyA);
    const physics::Body& bodyB = Require(BodyB);
    physics::DumpLogger::Log("  MotorJointDef jd;");
    // The printed indices match the bodies array only while IslandIndex holds each body's place in
    // it; the solver uses the same field for its own arrays.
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
    CopyBodySolverState(bodyA, _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(bodyB, _indexB, _localCenterB, _invMassB, _invIb);
    // Loaded along with the raw copies, since With chooses between the two kinds here and in the
    // velocity passes.
    _inverses.Load(bodyA, bodyB);

    const FPVector2 cA = At(data.Positions, _indexA).Center;
    const FP aA = At(data.Positions, _indexA).Angle;
    const FPVector2 cB = At(data.Positions, _indexB).Center;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);


    // A's arm reaches the target point; B's reaches B's origin.
    _rA = MathUtils::Mul(Rotation(aA), _linearOffset - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), -_localCenterB);
    const FPVector2& rA = _rA;
    const FPVector2& rB = _rB;

    // Exact, and solved rather than inverted (see EffectiveMass): a heavy
    // body's entries are a few raw units, whose rounded products leave the
    // matrix singular, and a small body's inverted masses round to 0.
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        // B's origin minus the target point. With A unrotated at (0, 0), its centre at (1, 0) and
        // an offset of (3, 0), rA is (2, 0) and cA + rA gives (3, 0).
        _linearError = cB + rB - cA - rA;
        // The angles are not wrapped, so a full extra turn of B counts as error and gets unwound.
        _angularError = aB - aA - _angularOffset;
        SetUpPointAndAngularRows(data.Step, mA, mB, iA, iB, rA, rB, _linearMass, _angularMass, _linearImpulse,
                                 _angularImpulse, vA, wA, vB, wB);
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void MotorJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP h = data.Step.Dt;
    // Share of the error removed per step, as a speed: factor 0.3, error 0.1 and 60 steps per
    // second give a bias of 1.8, which closes 0.03 in one step.
    const FP correction = _correctionFactor * data.Step.InvDt;

    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using E = physics::EffectiveMass;
        {
            const FP cdot = wB - wA + correction * _angularError;
            const FP maxImpulse = MathUtils::MulWide(_maxTorque, h);
            // The clamp holds the running total within ±maxImpulse. With a limit of 1, a total of
            // 0.9 and a new 0.4, the total stops at 1 and only 0.1 is applied.
            const E::Int128 impulse = E::Accumulate(_angularImpulse, _angularMass.Solve(-cdot), [maxImpulse](FP total) {
                return MathUtils::Clamp(total, -maxImpulse, maxImpulse);
            });
            wA -= Products::Change(impulse, iA);
            wB += Products::Change(impulse, iB);
        }

        {
            // Uses the angular velocities the row above has just changed, so the point row, solved
            // last, sees their effect at both arms.
            const FPVector2 cdot = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA) +
                                   FPVector2(correction * _linearError.X, correction * _linearError.Y);
            SolveLimitedPointImpulse(_linearMass, cdot, MathUtils::MulWide(_maxForce, h), _linearImpulse, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

// Reports success at once, so this joint never asks for further position passes.
bool MotorJoint::SolvePositionConstraints(physics::SolverData& /*data*/) { return true; }

} // namespace joints
