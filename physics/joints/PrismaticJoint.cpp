/*
 * Lets body B slide along an axis fixed in body A while holding back sideways movement and
 * relative rotation, with an optional motor and optional limits on the slide.
 * InitVelocityConstraints caches the world axes, lever arms and masses and reapplies the previous
 * impulses; SolveVelocityConstraints then iterates on that cache. SolvePositionConstraints removes
 * the remaining drift, with geometry rebuilt from the current positions but with the masses and
 * local centres cached at set-up. The accumulated impulses outlast the step and also supply the
 * reaction force and torque.
 */
#include "physics/joints/PrismaticJoint.h"

#include "physics/common/Color.h"
#include "physics/common/FPMathUtil.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/AxisJointDraw.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::FPMath;
using physics::MathUtils;
using physics::Rotation;
using physics::Settings;

// Anchor and axis are given in world coordinates and stored in the bodies' frames. The axis may
// have any non-zero length, since the joint's constructor normalises it. The present angle
// difference becomes the one to hold.
void PrismaticJointDef::Initialize(physics::Body* bA, physics::Body* bB, const FPVector2& anchor,
                                   const FPVector2& axis) {
    RequireBodyArguments(bA, "bA", bB, "bB");
    BodyA = bA;
    BodyB = bB;
    LocalAnchorA = bA->GetLocalPoint(anchor);
    LocalAnchorB = bB->GetLocalPoint(anchor);
    LocalAxisA = bA->GetLocalVector(axis);
    ReferenceAngle = bB->GetAngle() - bA->GetAngle();
}

// Members are initialised in declaration order, so LocalXAxisA must stay declared before
// LocalYAxisA, which is computed from it. An axis of (3, 4) becomes (0.6, 0.8), and its
// perpendicular (-0.8, 0.6).
PrismaticJoint::PrismaticJoint(const PrismaticJointDef& def)
    : Joint(def),
      LocalAnchorA(def.LocalAnchorA),
      LocalAnchorB(def.LocalAnchorB),
      LocalXAxisA(FPVector2::Normalize(def.LocalAxisA)),
      LocalYAxisA(MathUtils::Cross(FP::One, LocalXAxisA)),
      ReferenceAngle(def.ReferenceAngle),
      _lowerTranslation(def.LowerTranslation),
      _upperTranslation(def.UpperTranslation),
      _maxMotorForce(def.MaxMotorForce),
      _motorSpeed(def.MotorSpeed),
      _enableLimit(def.EnableLimit),
      _enableMotor(def.EnableMotor) {}

FP PrismaticJoint::GetJointTranslation() const {
    const FPVector2 pA = Require(BodyA).GetWorldPoint(LocalAnchorA);
    const FPVector2 pB = Require(BodyB).GetWorldPoint(LocalAnchorB);
    const FPVector2 axis = Require(BodyA).GetWorldVector(LocalXAxisA);
    // Only the part along the axis counts, and it is negative when B's anchor lies behind A's.
    // Anchors at (1, 0) and (4, 2) with axis (1, 0) give 3.
    return FPVector2::Dot(pB - pA, axis);
}

FP PrismaticJoint::GetJointSpeed() const {
    const physics::Body& bA = Require(BodyA);
    const physics::Body& bB = Require(BodyB);
    const FPVector2 rA = MathUtils::Mul(bA.Transform.Rotation, LocalAnchorA - bA.Sweep.LocalCenter);
    const FPVector2 rB = MathUtils::Mul(bB.Transform.Rotation, LocalAnchorB - bB.Sweep.LocalCenter);
    const FPVector2 p1 = bA.Sweep.C + rA;
    const FPVector2 p2 = bB.Sweep.C + rB;
    const FPVector2 d = p2 - p1;
    const FPVector2 axis = MathUtils::Mul(bA.Transform.Rotation, LocalXAxisA);
    const FPVector2 vA = bA.LinearVelocity;
    const FPVector2 vB = bB.LinearVelocity;
    const FP wA = bA.AngularVelocity;
    const FP wB = bB.AngularVelocity;
    // The translation is d · axis, and both factors change with time: the first term is the
    // anchors' relative velocity along the axis, the second comes from the axis turning with body
    // A.
    return FPVector2::Dot(vB + MathUtils::Cross(wB, rB) - vA - MathUtils::Cross(wA, rA), axis) +
           FPVector2::Dot(d, MathUtils::Cross(wA, axis));
}

void PrismaticJoint::EnableLimit(bool flag) {
    if (flag == _enableLimit) return;
    WakeBodies();
    _enableLimit = flag;
    _lowerImpulse = FP::Zero;
    _upperImpulse = FP::Zero;
}

void PrismaticJoint::SetLimits(FP lower, FP upper) {
    if (lower == _lowerTranslation && upper == _upperTranslation) return;
    WakeBodies();
    _lowerTranslation = lower;
    _upperTranslation = upper;
    // The stored impulses belong to the old limits. Kept, they would be reapplied by the next warm
    // start and push the bodies although the new limits may be far away.
    _lowerImpulse = FP::Zero;
    _upperImpulse = FP::Zero;
}

void PrismaticJoint::EnableMotor(bool flag) {
    if (flag == _enableMotor) return;
    WakeBodies();
    // The motor impulse is not cleared here; the next set-up zeroes it if the motor is off.
    _enableMotor = flag;
}

void PrismaticJoint::SetMotorSpeed(FP speed) {
    if (speed == _motorSpeed) return;
    WakeBodies();
    _motorSpeed = speed;
}

void PrismaticJoint::SetMaxMotorForce(FP force) {
    if (FPMath::Abs(force - _maxMotorForce) <= Settings::Epsilon) return;
    WakeBodies();
    _maxMotorForce = force;
}

FPVector2 PrismaticJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(LocalAnchorA); }

FPVector2 PrismaticJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(LocalAnchorB); }

FPVector2 PrismaticJoint::GetReactionForce(FP inv_dt) const {
    // Both limit impulses are stored as non-negative numbers. The lower one pushes B forward along
    // the axis and the upper one backward, hence the signs: motor 2, lower 0 and upper 5 give -3.
    const FP s = _motorImpulse + _lowerImpulse - _upperImpulse;
    const FPVector2 F(s * _axis.X + _impulse.X * _perp.X, s * _axis.Y + _impulse.X * _perp.Y);
    return {F.X * inv_dt, F.Y * inv_dt};
}

FP PrismaticJoint::GetReactionTorque(FP inv_dt) const { return _impulse.Y * inv_dt; }

// Writes nothing: this kind has no creation text.
void PrismaticJoint::Dump() {}

namespace {
using Products = InverseProducts;
} // namespace

template <typename Inverse>
void PrismaticJoint::ApplyAxial(physics::EffectiveMass::Int128 d, const Inverse& mA, const Inverse& mB,
                                const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB,
                                FP& wB) const {
    // Uses the axis and arms cached at set-up, so it fits the velocity solve only. The
    // perpendicular and angular parts are 0.
    ApplyBlock({0, 0, d}, _perp, _s1, _s2, _axis, _a1, _a2, mA, mB, iA, iB, vA, wA, vB, wB);
}

// The perpendicular (X), angular (Y) and axial (Z) impulse, solved with 32
// more fraction bits: each change of velocity (or position) is rounded once,
// since a small body far from the anchor turns every raw unit of impulse into
// many raw units of angular velocity.
// The perpendicular and angular rows' matrix, exact (see EffectiveMass): a
// heavy body far from the anchor makes it nearly singular. Bodies that cannot
// turn leave the angular row empty; it takes 1 instead.
template <typename Inverse>
physics::EffectiveMass::Matrix2 PrismaticJoint::PerpendicularMass(const Inverse& mA, const Inverse& mB,
                                                                  const Inverse& iA, const Inverse& iB, FP s1, FP s2) {
    // With both inverse masses 1, both inverse inertias 0.5, s1 = 2 and s2 = 1, the entries are 2
    // + 2 + 0.5 = 4.5, then 1 + 0.5 = 1.5, and 0.5 + 0.5 = 1.
    return {Products::Row(mA, iA, s1, mB, iB, s2), Products::Share(s1, iA) + Products::Share(s2, iB),
            Products::Turns(iA, iB) ? Products::Share(iA) + Products::Share(iB) : Products::Share(FP::One)};
}

template <typename Inverse>
void PrismaticJoint::ApplyBlock(const MathUtils::FineVector3& f, const FPVector2& perp, FP s1, FP s2,
                                const FPVector2& axis, FP a1, FP a2, const Inverse& mA, const Inverse& mB,
                                const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB, FP& wB) {
    const auto linear = [&f, &perp, &axis](const Inverse& m) {
        return FPVector2(Products::Change(f.Z, axis.X, f.X, perp.X, 0, m), Products::Change(f.Z, axis.Y, f.X, perp.Y, 0, m));
    };
    // Body A takes the impulse with the opposite sign to body B, and each body has its own arms: s
    // for the perpendicular part, a for the axial part. The angular part needs no arm.
    vA = vA - linear(mA);
    wA = wA - Products::Change(f.X, s1, f.Z, a1, f.Y, iA);
    vB = vB + linear(mB);
    wB = wB + Products::Change(f.X, s2, f.Z, a2, f.Y, iB);
}

FP PrismaticJoint::AxialSpeed(const FPVector2& vA, FP wA, const FPVector2& vB, FP wB) const {
    // _a1 is measured from A's centre to B's anchor, so the turning of the axis is already
    // included, and no extra term is needed as in GetJointSpeed.
    return FPVector2::Dot(_axis, vB - vA) + _a2 * wB - _a1 * wA;
}

void PrismaticJoint::InitVelocityConstraints(physics::SolverData& data) {
    CopyBodySolverState(Require(BodyA), _indexA, _localCenterA, _invMassA, _invIA);
    CopyBodySolverState(Require(BodyB), _indexB, _localCenterB, _invMassB, _invIB);
    _inverses.Load(Require(BodyA), Require(BodyB));

    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const Rotation qA(aA), qB(aB);
    const FPVector2 rA = MathUtils::Mul(qA, LocalAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(qB, LocalAnchorB - _localCenterB);
    // Runs from A's centre to B's anchor, not to A's own anchor, because the axis turns with A.
    // With e = (3, 2), axis (1, 0) and perpendicular (0, 1), _a1 is -2 and _s1 is 3.
    const FPVector2 e = (cB - cA) + rB;
    const FPVector2 d = e - rA;

    _axis = MathUtils::Mul(qA, LocalXAxisA);
    _a1 = MathUtils::Cross(e, _axis);
    _a2 = MathUtils::Cross(rB, _axis);
    _perp = MathUtils::Mul(qA, LocalYAxisA);
    _s1 = MathUtils::Cross(e, _perp);
    _s2 = MathUtils::Cross(rB, _perp);

    _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        // Not inverted (see EffectiveMass): a small body far from the anchor has
        // an axial effective mass of thousands, whose rounded inverse is 0.
        _axialMass = physics::EffectiveMass::Invert(Products::Row(mA, iA, _a1, mB, iB, _a2));
        _k = PerpendicularMass(mA, mB, iA, iB, _s1, _s2).Inverse();

        if (_enableLimit) {
            // Measured once per step; every velocity iteration works with this same value.
            _translation = FPVector2::Dot(_axis, d);
        } else {
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }
        if (!_enableMotor) _motorImpulse = FP::Zero;

        if (data.Step.WarmStarting) {
            const FP r = data.Step.DtRatio;
            _impulse = {MathUtils::MulWide(r, _impulse.X), MathUtils::MulWide(r, _impulse.Y)};
            _motorImpulse = MathUtils::MulWide(r, _motorImpulse);
            _lowerImpulse = MathUtils::MulWide(r, _lowerImpulse);
            _upperImpulse = MathUtils::MulWide(r, _upperImpulse);
            // Motor and limits act along one line, so their net value is applied in one go.
            const FP axial = _motorImpulse + _lowerImpulse - _upperImpulse;
            const FPVector2 P(MathUtils::MulWide(axial, _axis.X) + MathUtils::MulWide(_impulse.X, _perp.X), MathUtils::MulWide(axial, _axis.Y) + MathUtils::MulWide(_impulse.X, _perp.Y));
            const FP LA = MathUtils::MulWide(_impulse.X, _s1) + _impulse.Y + MathUtils::MulWide(axial, _a1);
            const FP LB = MathUtils::MulWide(_impulse.X, _s2) + _impulse.Y + MathUtils::MulWide(axial, _a2);
            Products::Apply(P, LA, LB, mA, iA, mB, iB, vA, wA, vB, wB);
        } else {
            _impulse = FPVector2::Zero;
            _motorImpulse = FP::Zero;
            _lowerImpulse = FP::Zero;
            _upperImpulse = FP::Zero;
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void PrismaticJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using E = physics::EffectiveMass;
        if (_enableMotor) {
            const FP Cdot = AxialSpeed(vA, wA, vB, wB);
            // The cap holds for the step's total. A force of 120 at a step of 1/60 allows 2, so a
            // total of 1.5 that would grow by 1 stops at 2.
            const FP maxImpulse = _maxMotorForce * data.Step.Dt;
            ApplyAxial(E::Accumulate(_motorImpulse, _axialMass.Solve(_motorSpeed - Cdot),
                                     [maxImpulse](FP total) { return MathUtils::Clamp(total, -maxImpulse, maxImpulse); }),
                       mA, mB, iA, iB, vA, wA, vB, wB);
        }

        if (_enableLimit) {
            const FP h = data.Step.InvDt;
            const auto positive = [](FP total) { return FPMath::Max(total, FP::Zero); };
            {
                const FP C = _translation - _lowerTranslation;
                const FP Cdot = AxialSpeed(vA, wA, vB, wB);
                // A positive gap C may be closed within this step, but no faster. With a gap of
                // 0.1 and InvDt 60, an approach at 6 units per second needs no impulse, while one
                // at 10 is slowed. Once the limit is passed, Max gives 0: the movement is stopped
                // here, and the overlap is left to the position solve.
                ApplyAxial(E::Accumulate(_lowerImpulse, _axialMass.Solve(-(Cdot + h * FPMath::Max(C, FP::Zero))), positive),
                           mA, mB, iA, iB, vA, wA, vB, wB);
            }
            {
                const FP C = _upperTranslation - _translation;
                // The negative of AxialSpeed, so that approaching the upper limit also counts as
                // negative. The impulse can then be kept non-negative and is negated when applied.
                const FP Cdot = FPVector2::Dot(_axis, vA - vB) + _a1 * wA - _a2 * wB;
                ApplyAxial(-E::Accumulate(_upperImpulse, _axialMass.Solve(-(Cdot + h * FPMath::Max(C, FP::Zero))), positive),
                           mA, mB, iA, iB, vA, wA, vB, wB);
            }
        }

        // Solved after motor and limits, on the velocities they have just changed, so that the
        // sideways and angular rows have the last word in each iteration.
        const FPVector2 negCdot(_s1 * wA - (FPVector2::Dot(_perp, vB - vA) + _s2 * wB), wA - wB);
        const MathUtils::FineVector2 df = _k.Solve(negCdot);
        // The stored total is rounded, but the bodies receive the unrounded df. There is no clamp,
        // since these rows may push either way.
        _impulse = _impulse + MathUtils::Rounded(df);
        ApplyBlock({df.X, df.Y, 0}, _perp, _s1, _s2, _axis, _a1, _a2, mA, mB, iA, iB, vA, wA, vB, wB);
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool PrismaticJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    const Rotation qA(aA), qB(aB);
    const FPVector2 rA = MathUtils::Mul(qA, LocalAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(qB, LocalAnchorB - _localCenterB);
    const FPVector2 e = (cB - cA) + rB;
    const FPVector2 d = e - rA;

    const FPVector2 axis = MathUtils::Mul(qA, LocalXAxisA);
    const FP a1 = MathUtils::Cross(e, axis);
    const FP a2 = MathUtils::Cross(rB, axis);
    const FPVector2 perp = MathUtils::Mul(qA, LocalYAxisA);
    const FP s1 = MathUtils::Cross(e, perp);
    const FP s2 = MathUtils::Cross(rB, perp);

    // X is the sideways offset between the anchors, Y the angle error. Angles are not wrapped, so
    // a full extra turn of B counts as an error of a whole turn.
    const FPVector2 C1(FPVector2::Dot(perp, d), (aB - aA) - ReferenceAngle);
    FP linearError = FPMath::Abs(C1.X);
    const FP angularError = FPMath::Abs(C1.Y);

    bool active = false;
    FP C2 = FP::Zero;
    if (_enableLimit) {
        const FP translation = FPVector2::Dot(axis, d);
        const FP slop = Settings::LinearSlop;
        // Raw 131072 is 2, so limits closer together than twice the slop count as a single
        // position. Handled as two limits, they could push the bodies back and forth.
        if (FPMath::Abs(_upperTranslation - _lowerTranslation) < slop * FP::FromRaw(131072)) {
            // One equality, held at the lower limit (not at 0).
            C2 = translation - _lowerTranslation;
            linearError = FPMath::Max(linearError, FPMath::Abs(C2));
            active = true;
        } else if (translation <= _lowerTranslation) {
            // With a lower limit of 1 and a translation of 0.75, C2 is -0.25; the solve negates it
            // and moves B forward along the axis.
            C2 = FPMath::Min(translation - _lowerTranslation, FP::Zero);
            linearError = FPMath::Max(linearError, _lowerTranslation - translation);
            active = true;
        } else if (translation >= _upperTranslation) {
            C2 = FPMath::Max(translation - _upperTranslation, FP::Zero);
            linearError = FPMath::Max(linearError, translation - _upperTranslation);
            active = true;
        }
    }

    _inverses.With(_invMassA, _invMassB, _invIA, _invIB, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using E = physics::EffectiveMass;
        const E::Matrix2 k = PerpendicularMass(mA, mB, iA, iB, s1, s2);
        MathUtils::FineVector3 impulse;
        if (active) {
            // Adds the axial row to the perpendicular block. The rows share the bodies' rotation,
            // so solving all three together keeps the limit's correction from disturbing the other
            // two.
            const E::Matrix3 K{k.M00,
                               k.M01,
                               Products::Share(s1, a1, iA) + Products::Share(s2, a2, iB),
                               k.M11,
                               Products::Share(a1, iA) + Products::Share(a2, iB),
                               Products::Row(mA, iA, a1, mB, iB, a2)};
            impulse = K.Solve(physics::FPVector3(-C1.X, -C1.Y, -C2));
        } else {
            const MathUtils::FineVector2 impulse1 = k.Solve(FPVector2(-C1.X, -C1.Y));
            // Away from the limits the axial part is 0, so the slide itself is not corrected.
            impulse = {impulse1.X, impulse1.Y, 0};
        }
        // Centres and angles stand where velocities do elsewhere, so the bodies are moved directly
        // and gain no speed from the correction.
        ApplyBlock(impulse, perp, s1, s2, axis, a1, a2, mA, mB, iA, iB, cA, aA, cB, aB);
    });

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // The errors were measured before this correction, so a pass that removes a large error still
    // returns false and only a later pass can confirm the result.
    return linearError <= Settings::LinearSlop && angularError <= Settings::AngularSlop;
}

void PrismaticJoint::Draw(physics::IDrawer* drawer) {
    if (drawer == nullptr) throw corelib::ArgumentNullException("drawer");
    DrawAxisJoint(*drawer, {Require(BodyA).Transform, Require(BodyB).Transform, LocalAnchorA, LocalAnchorB, LocalXAxisA, LocalYAxisA,
                            _enableLimit, _lowerTranslation, _upperTranslation});
}

} // namespace joints
