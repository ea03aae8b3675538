/*
 * Solves a joint that holds body B's anchor on a line fixed in body A, with an optional spring,
 * limits along the line and a motor on the relative rotation. InitVelocityConstraints must run
 * first in a step, because both solve methods read the indices, masses and axes it caches.
 * SolveVelocityConstraints adds to the accumulated impulse fields, which the next warm start
 * reapplies and the reaction getters report. SolvePositionConstraints moves centres and angles
 * directly and leaves those accumulators alone.
 */
#include "physics/joints/WheelJoint.h"

#include <type_traits>

#include "physics/common/Color.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/AxisJointDraw.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::FPMath;
using physics::MathUtils;
using physics::Rotation;
using physics::Settings;

namespace {
using Products = InverseProducts;
} // namespace

// Both anchors come from the same world point, so the translation starts at zero in the current
// pose. The check comes first because both pointers are dereferenced below. Limits, motor and
// spring keep their values.
void WheelJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor, const FPVector2& axis) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
    LocalAxisA = bA->GetLocalVector(axis);
}

// The perpendicular axis is the sliding axis turned by a quarter turn: (1, 0) gives (0, 1). It
// reads _localXAxisA, which must therefore stay declared before _localYAxisA.
WheelJoint::WheelJoint(const WheelJointDef& def)
    : Joint(def),
      _localAnchorA(def.LocalAnchorA),
      _localAnchorB(def.LocalAnchorB),
      _localXAxisA(def.LocalAxisA),
      _localYAxisA(MathUtils::Cross(FP::One, _localXAxisA)),
      _lowerTranslation(def.LowerTranslation),
      _upperTranslation(def.UpperTranslation),
      _maxMotorTorque(def.MaxMotorTorque),
      _motorSpeed(def.MotorSpeed),
      _enableLimit(def.EnableLimit),
      _enableMotor(def.EnableMotor),
      _stiffness(def.Stiffness),
      _damping(def.Damping) {}

// Projects the vector between the anchors on A's axis: anchors at (1, 0) and (4, 2) with axis (1,
// 0) give 3, and the sideways 2 is ignored. An axis that is not of unit length scales the result.
FP WheelJoint::GetJointTranslation() const {
    const FPVector2 pA = Require(BodyA).GetWorldPoint(_localAnchorA);
    const FPVector2 pB = Require(BodyB).GetWorldPoint(_localAnchorB);
    const FPVector2 axis = Require(BodyA).GetWorldVector(_localXAxisA);
    return FPVector2::Dot(pB - pA, axis);
}

// Time derivative of GetJointTranslation, from the bodies' current state instead of the solver's
// arrays.
FP WheelJoint::GetJointLinearSpeed() const {
    const physics::Body& bA = Require(BodyA);
    const physics::Body& bB = Require(BodyB);
    const Rotation& qA = bA.Transform.Rotation;
    const Rotation& qB = bB.Transform.Rotation;
    const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - bA.Sweep.LocalCenter);
    const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - bB.Sweep.LocalCenter);
    const FPVector2 d = (bB.Sweep.C + rB) - (bA.Sweep.C + rA);
    const FPVector2 axis = MathUtils::Mul(qA, _localXAxisA);
    const FPVector2 vA = bA.LinearVelocity;
    const FPVector2 vB = bB.LinearVelocity;
    const FP wA = bA.AngularVelocity;
    const FP wB = bB.AngularVelocity;
    // Product rule: the first term is the axis turning with A, the second the relative velocity of
    // the anchors. With d = (3, 1), axis (1, 0) and wA = 2, the first term is (3, 1)·(0, 2) = 2.
    return FPVector2::Dot(d, MathUtils::Cross(wA, axis)) +
           FPVector2::Dot(axis, vB + MathUtils::Cross(wB, rB) - vA - MathUtils::Cross(wA, rA));
}

// The plain difference of the sweep angles, with no reference angle taken off and no wrapping to
// one turn.
FP WheelJoint::GetJointAngle() const { return Require(BodyB).Sweep.A - Require(BodyA).Sweep.A; }

FP WheelJoint::GetJointAngularSpeed() const { return Require(BodyB).AngularVelocity - Require(BodyA).AngularVelocity; }

void WheelJoint::EnableLimit(bool flag) {
    if (flag == _enableLimit) return;
    WakeBodies();
    _enableLimit = flag;
    // The next warm start would otherwise apply a push left over from the previous setting.
    _lowerImpulse = FP::Zero;
    _upperImpulse = FP::Zero;
}

// Changing either bound drops both accumulated impulses, since they were built up against the old
// bounds.
void WheelJoint::SetLimits(FP lower, FP upper) {
    if (lower == _lowerTranslation && upper == _upperTranslation) return;
    WakeBodies();
    _lowerTranslation = lower;
    _upperTranslation = upper;
    _lowerImpulse = FP::Zero;
    _upperImpulse = FP::Zero;
}

// The motor impulse stays until the next InitVelocityConstraints, which clears it while the motor
// is off; until then GetReactionTorque still reports it.
void WheelJoint::EnableMotor(bool flag) {
    if (flag == _enableMotor) return;
    WakeBodies();
    _enableMotor = flag;
}

void WheelJoint::SetMotorSpeed(FP speed) {
    if (speed == _motorSpeed) return;
    WakeBodies();
    _motorSpeed = speed;
}

// An accumulated impulse above a lowered maximum is brought back into range by the clamp in
// SolveVelocityConstraints, not here.
void WheelJoint::SetMaxMotorTorque(FP torque) {
    if (torque == _maxMotorTorque) return;
    WakeBodies();
    _maxMotorTorque = torque;
}

FPVector2 WheelJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 WheelJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 WheelJoint::GetReactionForce(FP inv_dt) const {
    // The upper limit pushes B against the axis, hence the minus. Spring 2, lower 0 and upper 5
    // give -3 along _ax; with _impulse 4, axes (1, 0) and (0, 1) and inv_dt 60 the force is (-180,
    // 240).
    const FP a = _springImpulse + _lowerImpulse - _upperImpulse;
    return {(a * _ax.X + _impulse * _ay.X) * inv_dt, (a * _ax.Y + _impulse * _ay.Y) * inv_dt};
}

// Motor part alone; the torques that the linear rows exert through their lever arms are not
// included.
FP WheelJoint::GetReactionTorque(FP inv_dt) const { return _motorImpulse * inv_dt; }

void WheelJoint::Dump() { throw corelib::NotImplementedException("The method or operation is not implemented."); }

void WheelJoint::InitVelocityConstraints(physics::SolverData& data) {
    CopyBodySolverState(Require(BodyA), _indexA, _localCenterA, _invMassA, _invIA);
    CopyBodySolverState(Require(BodyB), _indexB, _localCenterB, _invMassB, _invIB);
    _inverses.Load(Require(BodyA), Require(BodyB));
    const FP h = data.Step.Dt;

    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const Rotation qA(aA), qB(aB);
    const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
    const FPVector2 d = cB - cA + rB - rA;
    // The arm on A reaches from its centre to B's anchor, not to its own, because turning A also
    // swings the axis on which d is measured.
    const FPVector2 e = d + rA;

    _ay = MathUtils::Mul(qA, _localYAxisA);
    _sAy = MathUtils::Cross(e, _ay);
    _sBy = MathUtils::Cross(rB, _ay);
    _ax = MathUtils::Mul(qA, _localXAxisA);
    _sAx = MathUtils::Cross(e, _ax);
    _sBx = MathUtils::Cross(rB, _ax);

    // The lambda is generic because the inverses arrive either as FP or in a finer type; Inverse
    // tells which, and so which softness field is used.
    _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        using E = physics::EffectiveMass;
        _mass = E::Invert(Products::Row(mA, iA, _sAy, mB, iB, _sBy));
        // Kept in a local because the limits use this sum as it is, while the spring adds its
        // softness to it.
        const E::Int256 invMass = Products::Row(mA, iA, _sAx, mB, iB, _sBx);
        _axialMass = E::Invert(invMass);

        // SolveVelocityConstraints runs the spring row even without a spring, so values from an
        // earlier step must be cleared first.
        _springMass = {};
        _springMassBelowZero = FP::Zero;
        _bias = FP::Zero;
        _gamma = FP::Zero;
        _fineGamma = {};
        if (_stiffness > FP::Zero && invMass > E::Int256(0)) {
            // The spring's rest position is translation zero, wherever the limits lie.
            const FP C = FPVector2::Dot(d, _ax);
            // Implicit spring: softness is 1 / (h(c + hk)). With k = 100, c = 10 and h = 0.1, g is
            // 2 and the softness 0.5; at C = 0.2 the bias is 100 · 0.02 · 0.5 = 1.
            const FP g = MathUtils::MulWide(_damping + MathUtils::MulWide(_stiffness, h), h);
            if constexpr (std::is_same_v<Inverse, FP>) {
                _gamma = g;
                // A g that is zero, for example after rounding, must not be divided by; zero or
                // negative values stay as they are.
                if (_gamma > FP::Zero) _gamma = FP::One / _gamma;
            } else {
                _fineGamma = Products::Softness(g);
            }
            const Inverse& gamma = Products::Pick<Inverse>(_gamma, _fineGamma);
            _bias = Products::Times(MathUtils::MulWide(_stiffness, h * C), gamma);
            const E::Int256 springMass = invMass + Products::Share(gamma);
            if (springMass > E::Int256(0)) {
                _springMass = E::Invert(springMass);
            } else {
                // Reached when a negative softness cancels or outweighs invMass. The shift drops
                // the 32 extra fraction bits so that the sum fits an FP.
                _springMassBelowZero = FP::FromRaw(static_cast<std::int64_t>((springMass >> 32).Low128()));
            }
        } else {
            _springImpulse = FP::Zero;
        }

        if (_enableLimit) {
            // Measured once here; the velocity iterations leave positions alone, so both limit
            // rows can share it.
            _translation = FPVector2::Dot(_ax, d);
        } else {
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }

        if (_enableMotor) {
            // The motor acts on rotation alone, so neither masses nor lever arms enter.
            _motorMass = E::Invert(Products::Share(iA) + Products::Share(iB));
        } else {
            _motorMass = {};
            _motorImpulse = FP::Zero;
        }

        if (data.Step.WarmStarting) {
            // The limit impulses are carried over unscaled.
            const FP r = data.Step.DtRatio;
            // Impulses grow with the step length, so the old ones are rescaled when it changes: a
            // ratio of 0.5 turns 4 into 2.
            _impulse = MathUtils::MulWide(r, _impulse);
            _springImpulse = MathUtils::MulWide(_springImpulse, r);
            _motorImpulse = MathUtils::MulWide(_motorImpulse, r);
            const FP a = _springImpulse + _lowerImpulse - _upperImpulse;
            const FPVector2 P(MathUtils::MulWide(a, _ax.X) + MathUtils::MulWide(_impulse, _ay.X), MathUtils::MulWide(a, _ax.Y) + MathUtils::MulWide(_impulse, _ay.Y));
            // The motor impulse enters as a pure torque, the other two through their lever arms.
            // Like the rows in SolveVelocityConstraints, it acts on A and B with opposite signs.
            const FP LA = MathUtils::MulWide(_impulse, _sAy) + _motorImpulse + MathUtils::MulWide(a, _sAx);
            const FP LB = MathUtils::MulWide(_impulse, _sBy) + _motorImpulse + MathUtils::MulWide(a, _sBx);
            Products::Apply(P, LA, LB, mA, iA, mB, iB, vA, wA, vB, wB);
        } else {
            // The iterations add to these fields, so without warm starting they must begin at
            // zero.
            _impulse = FP::Zero;
            _springImpulse = FP::Zero;
            _motorImpulse = FP::Zero;
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

// Each row's impulse is solved with 32 more fraction bits from its exact,
// uninverted effective mass and applied with one rounding per change: a small
// body far from the axis has an effective mass of thousands, whose rounded
// inverse is 0, and it turns every raw unit of impulse into many raw units of
// velocity.
template <typename Inverse>
void WheelJoint::Apply(physics::EffectiveMass::Int128 f, const FPVector2& u, FP sA, FP sB, const Inverse& mA,
                       const Inverse& mB, const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB,
                       FP& wB) {
    // A gets the opposite of B's change, so a negated f reverses the push.
    // SolvePositionConstraints passes centres and angles in place of velocities.
    const auto linear = [f, &u](const Inverse& m) { return FPVector2(Products::Change(f, u.X, m), Products::Change(f, u.Y, m)); };
    vA = vA - linear(mA);
    wA = wA - Products::Change(f, sA, iA);
    vB = vB + linear(mB);
    wB = wB + Products::Change(f, sB, iB);
}

// Rows run in sequence, each on the velocities left by the one before. The perpendicular row comes
// last, so what the others disturb there is corrected before the velocities are stored.
void WheelJoint::SolveVelocityConstraints(physics::SolverData& data) {
    const FP h = data.Step.Dt;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        using E = physics::EffectiveMass;
        {
            const FP Cdot = FPVector2::Dot(_ax, vB - vA) + _sBx * wB - _sAx * wA;
            // The softness times the accumulated impulse lets the spring settle. With bias 1,
            // softness 0.5, invMass 1.5 and all else 0, the impulse is -1/2 = -0.5; then Cdot is
            // -0.75 and rhs is -0.75 + 1 - 0.25 = 0, so a second pass adds nothing.
            const FP rhs = Cdot + _bias + Products::Times(_springImpulse, Products::Pick<Inverse>(_gamma, _fineGamma));
            E::Int128 impulse = _springMass.Solve(-rhs);
            // Multiplies by the stored sum instead of dividing: a sum of -0.5 and rhs 2 give 1.
            // The shift restores the 32 extra fraction bits Apply expects.
            if (_springMassBelowZero < FP::Zero) impulse = E::Int128{((-_springMassBelowZero) * rhs).RawValue} << 32;
            _springImpulse = _springImpulse + MathUtils::MulRound(impulse, FP::One);
            Apply(impulse, _ax, _sAx, _sBx, mA, mB, iA, iB, vA, wA, vB, wB);
        }

        // A disabled motor applies nothing, whatever its maximum torque.
        if (_enableMotor) {
            const FP Cdot = wB - wA - _motorSpeed;
            const FP maxImpulse = _maxMotorTorque * h;
            // The clamp bounds the step's total, not the single change: with a maximum of 3 and 2
            // already accumulated, a wanted 4 applies just 1.
            const E::Int128 impulse = E::Accumulate(_motorImpulse, _motorMass.Solve(-Cdot), [maxImpulse](FP s) {
                return s < -maxImpulse ? -maxImpulse : FPMath::Min(s, maxImpulse);
            });
            wA = wA - Products::Change(impulse, iA);
            wB = wB + Products::Change(impulse, iB);
        }

        if (_enableLimit) {
            // A limit can push but not pull. Clamping the total still lets a later iteration take
            // back part of an earlier push.
            const auto positive = [](FP s) { return FPMath::Max(s, FP::Zero); };
            {
                const FP C = _translation - _lowerTranslation;
                const FP Cdot = FPVector2::Dot(_ax, vB - vA) + _sBx * wB - _sAx * wA;
                // An open gap may be closed within this step but not overshot: a gap of 0.1 at
                // InvDt 60 allows an approach speed of 6, so -8 is slowed and -5 is left alone.
                // Once past the limit the row just stops further motion; SolvePositionConstraints
                // removes the overlap.
                const FP rhs = Cdot + data.Step.InvDt * FPMath::Max(C, FP::Zero);
                Apply(E::Accumulate(_lowerImpulse, _axialMass.Solve(-rhs), positive), _ax, _sAx, _sBx, mA, mB, iA, iB,
                      vA, wA, vB, wB);
            }
            {
                const FP C = _upperTranslation - _translation;
                const FP Cdot = FPVector2::Dot(_ax, vA - vB) + _sAx * wA - _sBx * wB;
                const FP rhs = Cdot + data.Step.InvDt * FPMath::Max(C, FP::Zero);
                // Gap and speed are mirrored from the lower limit, so the accumulator stays
                // positive and the sign is turned back here.
                Apply(-E::Accumulate(_upperImpulse, _axialMass.Solve(-rhs), positive), _ax, _sAx, _sBx, mA, mB, iA, iB,
                      vA, wA, vB, wB);
            }
        }

        {
            // An equality row: no clamp and no bias. Drift off the line is left to
            // SolvePositionConstraints.
            const FP Cdot = FPVector2::Dot(_ay, vB - vA) + _sBy * wB - _sAy * wA;
            const E::Int128 impulse = _mass.Solve(-Cdot);
            _impulse = _impulse + MathUtils::MulRound(impulse, FP::One);
            Apply(impulse, _ay, _sAy, _sBy, mA, mB, iA, iB, vA, wA, vB, wB);
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool WheelJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);
    FP linearError = FP::Zero;

    if (_enableLimit) {
        const Rotation qA(aA), qB(aB);
        const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
        const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
        const FPVector2 d = cB - cA + rB - rA;
        const FPVector2 e = d + rA;
        const FPVector2 ax = MathUtils::Mul(qA, _localXAxisA);
        // Lever arms against the axis of the velocity set-up.
        const FP sAx = MathUtils::Cross(e, _ax);
        const FP sBx = MathUtils::Cross(rB, _ax);

        // Computed afresh, since positions have moved since _translation was cached.
        const FP translation = FPVector2::Dot(ax, d);
        FP C = FP::Zero;
        // Bounds this close are treated as one, so the error is corrected in both directions.
        if (FPMath::Abs(_upperTranslation - _lowerTranslation) < FP::FromRaw(131072) * Settings::LinearSlop) {
            // One equality, held at the lower limit (not at 0).
            C = translation - _lowerTranslation;
        } else if (translation <= _lowerTranslation) {
            C = FPMath::Min(translation - _lowerTranslation, FP::Zero);
        } else if (translation >= _upperTranslation) {
            // With bounds -1 and 2, a translation of 2.5 gives C = 0.5, and solving for -C moves B
            // back; between the bounds C stays 0.
            C = FPMath::Max(translation - _upperTranslation, FP::Zero);
        }

        if (C != FP::Zero) {
            _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
                // Solved directly from the current lever arms, as the cached _axialMass belongs to
                // the set-up's pose.
                const auto f = physics::EffectiveMass::Solve(Products::Row(mA, iA, sAx, mB, iB, sBx), -C);
                Apply(f, ax, sAx, sBx, mA, mB, iA, iB, cA, aA, cB, aB);
            });
            linearError = FPMath::Abs(C);
        }
    }

    {
        // Rotations and arms are rebuilt because the limit correction above may have moved both
        // bodies.
        const Rotation qA(aA), qB(aB);
        const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
        const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
        const FPVector2 d = cB - cA + rB - rA;
        const FPVector2 e = d + rA;
        const FPVector2 ay = MathUtils::Mul(qA, _localYAxisA);
        const FP sAy = MathUtils::Cross(e, ay);
        const FP sBy = MathUtils::Cross(rB, ay);
        const FP C = FPVector2::Dot(d, ay);
        // The effective mass of the velocity set-up's lever arms.
        _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
            Apply(_mass.Solve(-C), ay, sAy, sBy, mA, mB, iA, iB, cA, aA, cB, aB);
        });
        linearError = FPMath::Max(linearError, FPMath::Abs(C));
    }

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // Each error was measured before its own correction, so a false result can come from a pose
    // that this call has just repaired.
    return linearError <= Settings::LinearSlop;
}

void WheelJoint::Draw(physics::IDrawer* drawer) {
    if (drawer == nullptr) throw corelib::ArgumentNullException("drawer");
    DrawAxisJoint(*drawer, {Require(BodyA).Transform, Require(BodyB).Transform, _localAnchorA, _localAnchorB, _localXAxisA, _localYAxisA,
                            _enableLimit, _lowerTranslation, _upperTranslation});
}

} // namespace joints
