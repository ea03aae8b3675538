/*
 * Pins two bodies at a shared point and optionally drives or bounds their relative angle, in fixed
 * point. InitVelocityConstraints prepares the arms, the inverted point matrix and the axial mass,
 * then applies the impulses kept from the last step; SolveVelocityConstraints adds to those sums
 * in repeated passes, and SolvePositionConstraints removes the remaining drift from the positions.
 * Init has to run first in a step, since the solvers rely on its indices, inverse masses and
 * _angle. The setters wake the bodies and change settings that the next Init or solve picks up.
 */
#include "physics/joints/RevoluteJoint.h"

#include "physics/common/Color.h"
#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;
using physics::Settings;

namespace {

using Products = InverseProducts;

// The point constraint's impulse K⁻¹b, kept with 32 more fraction bits and
// scaled by each body's inverse mass and inertia before it is rounded: a body
// of small inertia turns every raw unit of impulse into iB·|r| raw units of
// angular velocity (a thousand for an inertia of 0.001 at an arm of 1), and a
// pendulum so quantised gains and loses energy at random.
struct PointImpulse {
    // Velocities take their change from this value, while the accumulated impulse takes Rounded().
    MathUtils::FineVector2 fine;

    PointImpulse(const physics::EffectiveMass::Inverse2& K, const FPVector2& b) : fine(K.Solve(b)) {}

    FPVector2 Rounded() const { return MathUtils::Rounded(fine); }
    // The change of a body's velocity (or position) and of its angular
    // velocity (or angle), each rounded once.
    template <typename Inverse>
    FPVector2 Linear(const Inverse& invMass) const {
        return Products::Change(fine, invMass);
    }
    template <typename Inverse>
    FP Angular(const FPVector2& r, const Inverse& invI) const {
        return Products::Turn(r, fine, invI);
    }
};

} // namespace

void RevoluteJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
    // Makes the current pose the zero angle: A at 0.5 and B at 1.25 store 0.75, and the limits are
    // measured from there.
    ReferenceAngle = bB->GetAngle() - bA->GetAngle();
}

RevoluteJoint::RevoluteJoint(const RevoluteJointDef& def)
    : Joint(def),
      ReferenceAngle(def.ReferenceAngle),
      _enableLimit(def.EnableLimit),
      _enableMotor(def.EnableMotor),
      _lowerAngle(def.LowerAngle),
      _maxMotorTorque(def.MaxMotorTorque),
      _motorSpeed(def.MotorSpeed),
      _upperAngle(def.UpperAngle),
      LocalAnchorA(def.LocalAnchorA),
      LocalAnchorB(def.LocalAnchorB) {}

FP RevoluteJoint::GetJointAngle() const { return Require(BodyB).Sweep.A - Require(BodyA).Sweep.A - ReferenceAngle; }

FP RevoluteJoint::GetJointSpeed() const { return Require(BodyB).AngularVelocity - Require(BodyA).AngularVelocity; }

void RevoluteJoint::EnableLimit(bool flag) {
    if (flag == _enableLimit) return;
    WakeBodies();
    _enableLimit = flag;
    // Without this, switching the limit off and on between two steps would warm start with the old
    // limit's impulse.
    _lowerImpulse = FP::Zero;
    _upperImpulse = FP::Zero;
}

void RevoluteJoint::EnableMotor(bool flag) {
    if (flag == _enableMotor) return;
    WakeBodies();
    // _motorImpulse is left alone here; InitVelocityConstraints clears it while the motor is off.
    _enableMotor = flag;
}

void RevoluteJoint::SetMotorSpeed(FP speed) {
    if (speed == _motorSpeed) return;
    WakeBodies();
    _motorSpeed = speed;
}

void RevoluteJoint::SetMaxMotorTorque(FP torque) {
    if (torque == _maxMotorTorque) return;
    WakeBodies();
    _maxMotorTorque = torque;
}

void RevoluteJoint::SetLimits(FP lower, FP upper) {
    // Tiny steps in one direction are compared with the stored limits, so they count together and
    // are taken once their sum passes Epsilon.
    if (physics::FPMath::Abs(lower - _lowerAngle) > Settings::Epsilon ||
        physics::FPMath::Abs(upper - _upperAngle) > Settings::Epsilon) {
        WakeBodies();
        _lowerImpulse = FP::Zero;
        _upperImpulse = FP::Zero;
        _lowerAngle = lower;
        _upperAngle = upper;
    }
}

FPVector2 RevoluteJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(LocalAnchorA); }

FPVector2 RevoluteJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(LocalAnchorB); }

FPVector2 RevoluteJoint::GetReactionForce(FP inv_dt) const {
    return {_impulse.X * inv_dt, _impulse.Y * inv_dt};
}

FP RevoluteJoint::GetReactionTorque(FP inv_dt) const {
    // The two limit impulses are both kept non-negative and push in opposite directions, hence the
    // minus for the upper one.
    return (_motorImpulse + _lowerImpulse - _upperImpulse) * inv_dt;
}

void RevoluteJoint::InitVelocityConstraints(physics::SolverData& data) {
    CopyBodySolverState(Require(BodyA), _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(Require(BodyB), _indexB, _localCenterB, _invMassB, _invIb);

    const FP aA = At(data.Positions, _indexA).Angle;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const Rotation qA(aA), qB(aB);
    _rA = MathUtils::Mul(qA, LocalAnchorA - _localCenterA);
    _rB = MathUtils::Mul(qB, LocalAnchorB - _localCenterB);

    // Load has to precede With, which chooses between the plain inverse masses passed in and the
    // finer ones held by _inverses.
    _inverses.Load(Require(BodyA), Require(BodyB));
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        // Exact (see EffectiveMass): a heavy body far from its anchor makes it
        // nearly singular, and rounded entries flung the body away.
        _K = Products::Point(mA, mB, iA, iB, _rA, _rB).Inverse();

        // Not inverted (see EffectiveMass): a small body's 1/(iA + iB) is 0.
        _axialMass = physics::EffectiveMass::Invert(Products::Share(iA) + Products::Share(iB));
        // With neither body able to turn there is no axial mass to work with, so motor and limits
        // are skipped and their impulses cleared.
        const bool fixedRotation = !Products::Turns(iA, iB);

        // Held for the whole step: the velocity passes measure the limits from this starting
        // angle, not from a running one.
        _angle = (aB - aA) - ReferenceAngle;
        if (!_enableLimit || fixedRotation) {
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }
        if (!_enableMotor || fixedRotation) _motorImpulse = FP::Zero;

        if (data.Step.WarmStarting) {
            const FP r = data.Step.DtRatio;
            _impulse = {MathUtils::MulWide(r, _impulse.X), MathUtils::MulWide(r, _impulse.Y)};
            _motorImpulse = MathUtils::MulWide(r, _motorImpulse);
            _lowerImpulse = MathUtils::MulWide(r, _lowerImpulse);
            _upperImpulse = MathUtils::MulWide(r, _upperImpulse);
            const FP axial = _motorImpulse + _lowerImpulse - _upperImpulse;
            const FPVector2 P = _impulse;
            Products::Apply(P, MathUtils::CrossWide(_rA, P) + axial, MathUtils::CrossWide(_rB, P) + axial, mA, iA, mB, iB, vA,
                            wA, vB, wB);
        } else {
            _impulse = FPVector2::Zero;
            _motorImpulse = FP::Zero;
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void RevoluteJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        const bool fixedRotation = !Products::Turns(iA, iB);

        using E = physics::EffectiveMass;
        // The rows run in this order because motor and limit change wA and wB, and with them the
        // anchor velocities; the point row comes last so that a pass ends with the anchors moving
        // together.
        if (_enableMotor && !fixedRotation) {
            const FP Cdot = (wB - wA) - _motorSpeed;
            const FP maxImpulse = _maxMotorTorque * data.Step.Dt;
            // The bound holds for the running total, not for one pass: a torque of 64 with a Dt of
            // 1/64 allows ±1, so from 0.9 a solved 0.3 ends at 1 and d is 0.1.
            const E::Int128 d = E::Accumulate(_motorImpulse, _axialMass.Solve(-Cdot), [maxImpulse](FP total) {
                return MathUtils::Clamp(total, -maxImpulse, maxImpulse);
            });
            wA = wA - Products::Change(d, iA);
            wB = wB + Products::Change(d, iB);
        }

        if (_enableLimit && !fixedRotation) {
            const FP h = data.Step.InvDt;
            const auto positive = [](FP total) { return physics::FPMath::Max(total, FP::Zero); };
            {
                // Room left before the limit allows some approach speed. With C = 0.1 and InvDt =
                // 60 the bodies may close at 6: a Cdot of −4 needs no push, while −10 is slowed to
                // −6, which just reaches the limit. When C is negative the term is 0, so the speed
                // is stopped and the overrun is left to SolvePositionConstraints.
                const FP C = _angle - _lowerAngle;
                const FP Cdot = wB - wA;
                const E::Int128 d = E::Accumulate(
                    _lowerImpulse, _axialMass.Solve(-(Cdot + h * physics::FPMath::Max(C, FP::Zero))), positive);
                wA = wA - Products::Change(d, iA);
                wB = wB + Products::Change(d, iB);
            }
            {
                // Mirrors the lower limit with C and Cdot reversed, so this impulse is
                // non-negative too and acts on the bodies with opposite signs. It reads wA and wB
                // as the lower limit left them.
                const FP C = _upperAngle - _angle;
                const FP Cdot = wA - wB;
                const E::Int128 d = E::Accumulate(
                    _upperImpulse, _axialMass.Solve(-(Cdot + h * physics::FPMath::Max(C, FP::Zero))), positive);
                wA = wA + Products::Change(d, iA);
                wB = wB - Products::Change(d, iB);
            }
        }

        // A's anchor velocity minus B's, already negated, so that the solution pushes B along it
        // and A against.
        const FPVector2 negCdot = vA + MathUtils::Cross(wA, _rA) - vB - MathUtils::Cross(wB, _rB);
        const PointImpulse impulse(_K, negCdot);
        _impulse = _impulse + impulse.Rounded();
        vA = vA - impulse.Linear(mA);
        wA = wA - impulse.Angular(_rA, iA);
        vB = vB + impulse.Linear(mB);
        wB = wB + impulse.Angular(_rB, iB);
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool RevoluteJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    FP angularError = FP::Zero;
    FP positionError = FP::Zero;
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        if (_enableLimit && Products::Turns(iA, iB)) {
            const FP angle = (aB - aA) - ReferenceAngle;
            const FP mac = Settings::MaxAngularCorrection;
            const FP slop = Settings::AngularSlop;
            FP C = FP::Zero;
            // The raw value 131072 is 2, so limits closer than two slops count as one fixed angle,
            // corrected from both sides without slop.
            if (physics::FPMath::Abs(_upperAngle - _lowerAngle) < slop * FP::FromRaw(131072)) {
                C = MathUtils::Clamp(angle - _lowerAngle, -mac, mac);
            } else if (angle <= _lowerAngle) {
                // One slop of overrun is left uncorrected. With a slop of 0.03, an angle 0.1 below
                // the limit gives C = −0.07, and 0.02 below gives 0.
                C = MathUtils::Clamp((angle - _lowerAngle) + slop, -mac, FP::Zero);
            } else if (angle >= _upperAngle) {
                C = MathUtils::Clamp((angle - _upperAngle) - slop, FP::Zero, mac);
            }
            // _axialMass from InitVelocityConstraints still fits, since it depends on the inertias
            // alone and not on the pose.
            const auto limitImpulse = _axialMass.Solve(-C);
            aA = aA - Products::Change(limitImpulse, iA);
            aB = aB + Products::Change(limitImpulse, iB);
            angularError = physics::FPMath::Abs(C);
        }

        // Taken from the corrected angles, since turning the bodies moves their anchors; the point
        // matrix is rebuilt for the same reason.
        const Rotation qA(aA), qB(aB);
        const FPVector2 rA = MathUtils::Mul(qA, LocalAnchorA - _localCenterA);
        const FPVector2 rB = MathUtils::Mul(qB, LocalAnchorB - _localCenterB);
        const FPVector2 C = cB + rB - cA - rA;
        positionError = MathUtils::Length(C);

        // The correction is the negated solution: A moves along it, B against.
        const PointImpulse solution(Products::Point(mA, mB, iA, iB, rA, rB).Inverse(), C);
        cA = cA + solution.Linear(mA);
        aA = aA + solution.Angular(rA, iA);
        cB = cB - solution.Linear(mB);
        aB = aB - solution.Angular(rB, iB);
    });

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // positionError was measured before the point correction, so a pass that repairs a large gap
    // returns false and another one has to confirm it. angularError excludes the slop left at a
    // limit.
    return positionError <= Settings::LinearSlop && angularError <= Settings::AngularSlop;
}

void RevoluteJoint::Draw(physics::IDrawer* drawer) {
    if (drawer == nullptr) throw corelib::ArgumentNullException("drawer");
    const physics::Transform xfA = Require(BodyA).Transform;
    const physics::Transform xfB = Require(BodyB).Transform;
    const FPVector2 pA = MathUtils::Mul(xfA, LocalAnchorA);
    const FPVector2 pB = MathUtils::Mul(xfB, LocalAnchorB);

    const physics::Color c1 = physics::Color::FromArgb(0.7f, 0.7f, 0.7f);
    const physics::Color c2 = physics::Color::FromArgb(0.3f, 0.9f, 0.3f);
    const physics::Color c3 = physics::Color::FromArgb(0.9f, 0.3f, 0.3f);
    const physics::Color c4 = physics::Color::FromArgb(0.3f, 0.3f, 0.9f);
    const physics::Color c5 = physics::Color::FromArgb(0.4f, 0.4f, 0.4f);

    drawer->DrawPoint(pA, FP(5), c4);
    drawer->DrawPoint(pB, FP(5), c5);

    // The angle and the limit lines are drawn from the world x axis around B's anchor, not turned
    // with body A; at angle 0 the line ends 0.5 to the right of pB.
    const FP angle = Require(BodyB).GetAngle() - Require(BodyA).GetAngle() - ReferenceAngle;
    const FP L = FP::Half;
    const FPVector2 r(physics::FPMath::Cos(angle) * L, physics::FPMath::Sin(angle) * L);
    drawer->DrawSegment(pB, pB + r, c1);
    drawer->DrawCircle(pB, L, c1);

    if (_enableLimit) {
        const FPVector2 rlo(physics::FPMath::Cos(_lowerAngle) * L, physics::FPMath::Sin(_lowerAngle) * L);
        const FPVector2 rhi(physics::FPMath::Cos(_upperAngle) * L, physics::FPMath::Sin(_upperAngle) * L);
        drawer->DrawSegment(pB, pB + rlo, c2);
        drawer->DrawSegment(pB, pB + rhi, c3);
    }

    const physics::Color color = physics::Color::FromArgb(0.5f, 0.8f, 0.8f);
    drawer->DrawSegment(xfA.Position, pA, color);
    drawer->DrawSegment(pA, pB, color);
    drawer->DrawSegment(xfB.Position, pB, color);
}

// Writes statements that recreate the joint; bodies are referred to by IslandIndex, which must
// match the bodies array of the same log.
void RevoluteJoint::Dump() {
    using corelib::Format;
    using physics::DumpLogger;
    DumpLogger::Log("  RevoluteJointDef jd;");
    DumpLogger::Log(Format("  jd.bodyA = bodies[{0}];", Require(BodyA).IslandIndex));
    DumpLogger::Log(Format("  jd.bodyB = bodies[{0}];", Require(BodyB).IslandIndex));
    DumpLogger::Log(Format("  jd.collideConnected = bool({0});", CollideConnected));
    DumpLogger::Log(Format("  jd.localAnchorA.Set({0}, {1});", LocalAnchorA.X, LocalAnchorA.Y));
    DumpLogger::Log(Format("  jd.localAnchorB.Set({0}, {1});", LocalAnchorB.X, LocalAnchorB.Y));
    DumpLogger::Log(Format("  jd.referenceAngle = {0};", ReferenceAngle));
    DumpLogger::Log(Format("  jd.enableLimit = bool({0});", _enableLimit));
    DumpLogger::Log(Format("  jd.lowerAngle = {0};", _lowerAngle));
    DumpLogger::Log(Format("  jd.upperAngle = {0};", _upperAngle));
    DumpLogger::Log(Format("  jd.enableMotor = bool({0});", _enableMotor));
    DumpLogger::Log(Format("  jd.motorSpeed = {0};", _motorSpeed));
    DumpLogger::Log(Format("  jd.maxMotorTorque = {0};", _maxMotorTorque));
    DumpLogger::Log(Format("  joints[{0}] = world.CreateJoint(&jd);", Index));
}

} // namespace joints
