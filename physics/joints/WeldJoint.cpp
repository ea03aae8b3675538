/*
 * Holds two bodies together at a point and at a relative angle, either rigidly or, with positive
 * Stiffness, with the angle on a damped spring. InitVelocityConstraints builds the inverses and
 * spring terms and applies the impulse kept from the last step; SolveVelocityConstraints adds to
 * _impulse, whose X and Y act at the point and whose Z is angular. SolvePositionConstraints then
 * corrects drift, leaving a soft angle alone. The solvers need the indices, inverse masses and
 * spring terms from Init, so it has to run first in a step.
 */
#include "physics/joints/WeldJoint.h"

#include <type_traits>

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/InverseProducts.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

namespace {

using Products = InverseProducts;

// The symmetric point-and-angle constraint matrix for arms rA, rB, exact (see
// EffectiveMass): a heavy body far from its anchor makes it nearly singular.
template <typename Inverse>
physics::EffectiveMass::Matrix3 ConstraintMatrix(const Inverse& mA, const Inverse& mB, const Inverse& iA,
                                                 const Inverse& iB, const FPVector2& rA, const FPVector2& rB) {
    using E = physics::EffectiveMass;
    // The six entries are the upper triangle: xx, xy, xz, yy, yz, zz, with z as the angle. For
    // inverse masses and inertias of 1, rA = (1, 0) and rB = (−1, 0), they are 2, 0, 0, 4, 0, 2:
    // the opposite arms cancel in yz.
    const E::Int256 m = Products::Share(mA) + Products::Share(mB);
    return {m + Products::Share(rA.Y, rA.Y, iA) + Products::Share(rB.Y, rB.Y, iB),
            -Products::Share(rA.Y, rA.X, iA) - Products::Share(rB.Y, rB.X, iB),
            -Products::Share(rA.Y, iA) - Products::Share(rB.Y, iB),
            m + Products::Share(rA.X, rA.X, iA) + Products::Share(rB.X, rB.X, iB),
            Products::Share(rA.X, iA) + Products::Share(rB.X, iB),
            Products::Share(iA) + Products::Share(iB)};
}

// Applies the point impulse p and the angular impulse z: A takes them
// negated, B as they are. Rounded to the nearest raw unit (see
// MathUtils::MulRound): rounded down, a chain of light welded bodies, whose
// inverse masses and inertias are large, bent steadily upward.
template <typename Inverse>
void Push(const FPVector2& p, FP z, const Inverse& mA, const Inverse& iA, const FPVector2& rA, FPVector2& vA, FP& wA,
          const Inverse& mB, const Inverse& iB, const FPVector2& rB, FPVector2& vB, FP& wB) {
    vA -= Products::TimesRound(p, mA);
    wA -= Products::TimesRound(MathUtils::CrossRound(rA, p) + z, iA);
    vB += Products::TimesRound(p, mB);
    wB += Products::TimesRound(MathUtils::CrossRound(rB, p) + z, iB);
}

// The same for an impulse solved with 32 more fraction bits, each change
// rounded once: a small body far from its anchor turns every raw unit of
// impulse into many raw units of velocity.
template <typename Inverse>
void Push(const MathUtils::FineVector3& f, const Inverse& mA, const Inverse& iA, const FPVector2& rA, FPVector2& vA,
          FP& wA, const Inverse& mB, const Inverse& iB, const FPVector2& rB, FPVector2& vB, FP& wB) {
    const MathUtils::FineVector2 p{f.X, f.Y};
    vA -= Products::Change(p, mA);
    wA -= Products::Turn(rA, f, iA);
    vB += Products::Change(p, mB);
    wB += Products::Turn(rB, f, iB);
}

// K⁻¹b, from the point block alone when the angle row is empty (neither body
// turns) or left to the spring.
MathUtils::FineVector3 Solve(const physics::EffectiveMass::Matrix3& k, const FPVector2& b, FP angle, bool withAngle) {
    if (withAngle) return k.Solve(FPVector3(b.X, b.Y, angle));
    const MathUtils::FineVector2 p = k.Block22().Solve(b);
    // A zero Z keeps Push from adding any angular impulse beyond the point's own torque.
    return {p.X, p.Y, 0};
}

} // namespace

WeldJoint::WeldJoint(const WeldJointDef& def)
    : Joint(def),
      Stiffness(def.Stiffness),
      Damping(def.Damping),
      _localAnchorA(def.LocalAnchorA),
      _localAnchorB(def.LocalAnchorB),
      _referenceAngle(def.ReferenceAngle) {}

FPVector2 WeldJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 WeldJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 WeldJoint::GetReactionForce(FP inv_dt) const { return {_impulse.X * inv_dt, _impulse.Y * inv_dt}; }

FP WeldJoint::GetReactionTorque(FP inv_dt) const { return _impulse.Z * inv_dt; }

void WeldJoint::Dump() {}

void WeldJoint::InitVelocityConstraints(physics::SolverData& data) {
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

    const FP h = data.Step.Dt;

    _rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        const physics::EffectiveMass::Matrix3 k = ConstraintMatrix(mA, mB, iA, iB, _rA, _rB);
        // Both inverses are prepared: the full one serves a rigid weld whose bodies can turn, the
        // point block serves a soft angle or two bodies with fixed rotation.
        _mass = k.Inverse();
        _pointMass = k.Block22().Inverse();

        // Damping takes effect only together with a positive Stiffness; without it the angle is
        // rigid.
        if (Stiffness > FP::Zero) {
            const FP c = aB - aA - _referenceAngle;
            // Implicit spring: with h = 0.5, Stiffness 4 and Damping 2, g = (2 + 0.5 × 4) × 0.5 =
            // 2 and the softness is 0.5. Inverse inertias adding up to 1.5 then give an angular
            // mass of 1 / 2 = 0.5.
            const FP g = MathUtils::MulWide(Damping + MathUtils::MulWide(h, Stiffness), h);
            if constexpr (std::is_same_v<Inverse, FP>) {
                _gamma = g;
                // g can round to zero for a weak spring and a short step, and must not be divided
                // by then.
                if (_gamma != FP::Zero) _gamma = FP::One / _gamma;
                const FP sum = (iA + iB) + _gamma;
                _angularMass = sum != FP::Zero ? FP::One / sum : FP::Zero;
            } else {
                _fineGamma = Products::Softness(g);
                _angularMass = Products::Reciprocal(Products::Share(iA) + Products::Share(iB) + Products::Share(_fineGamma));
            }
            // Needs the softness computed above. An angle error of 0.2 in that example gives 0.5 ×
            // 0.2 × 4 × 0.5 = 0.2.
            _bias = Products::Times((h * c) * Stiffness, Products::Pick<Inverse>(_gamma, _fineGamma));
        } else {
            _gamma = FP::Zero;
            _fineGamma = {};
            _bias = FP::Zero;
        }

        if (data.Step.WarmStarting) {
            const FP r = data.Step.DtRatio;
            _impulse = FPVector3(MathUtils::MulWide(r, _impulse.X), MathUtils::MulWide(r, _impulse.Y), MathUtils::MulWide(r, _impulse.Z));
            const FPVector2 p(_impulse.X, _impulse.Y);
            Push(p, _impulse.Z, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
        } else {
            _impulse = FPVector3::Zero;
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void WeldJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        if (Stiffness > FP::Zero) {
            const Inverse& gamma = Products::Pick<Inverse>(_gamma, _fineGamma);
            const FP cdot2 = wB - wA;
            // Including the softness times the total so far makes the passes settle at the
            // spring's force instead of stiffening with each one. From rest with the bias 0.2 and
            // mass 0.5 the impulse is −0.1, the relative speed becomes −0.15, and −0.15 + 0.2 −
            // 0.5 × 0.1 = 0, so a second pass adds nothing.
            const FP impulse2 = Products::MassTimes<Inverse>(-_angularMass, cdot2 + _bias + Products::Times(_impulse.Z, gamma));
            _impulse.Z += impulse2;
            wA -= Products::Times(impulse2, iA);
            wB += Products::Times(impulse2, iB);

            // Computed after the spring has changed wA and wB, so the point row ends the pass with
            // the anchors moving together.
            const FPVector2 cdot1 = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
            const MathUtils::FineVector2 p = _pointMass.Solve(-cdot1);
            const MathUtils::FineVector3 f{p.X, p.Y, 0};
            const FPVector3 rounded = MathUtils::Rounded(f);
            _impulse.X += rounded.X;
            _impulse.Y += rounded.Y;
            Push(f, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
        } else {
            // The impulse solved from the constraint matrix itself: the rounded
            // elements of its inverse leave K·K⁻¹ far from the identity once the
            // matrix has large entries (a small body far from its anchor).
            const FPVector2 cdot1 = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
            MathUtils::FineVector3 f;
            if (Products::Turns(iA, iB)) {
                // wA − wB is the negated relative angular speed, matching the negated cdot1; point
                // and angle are solved together because they influence each other through the
                // arms.
                f = _mass.Solve(FPVector3(-cdot1.X, -cdot1.Y, wA - wB));
            } else {
                const MathUtils::FineVector2 p = _pointMass.Solve(-cdot1);
                f = {p.X, p.Y, 0};
            }
            _impulse += MathUtils::Rounded(f);
            Push(f, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool WeldJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    const FPVector2 rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    const FPVector2 c1 = cB + rB - cA - rA;
    const FP positionError = MathUtils::Length(c1);

    const bool soft = Stiffness > FP::Zero;
    FP angularError = FP::Zero;
    FP c2 = FP::Zero;
    // For a soft weld both angle values stay 0, so a bent spring does not count as an error in the
    // result.
    if (!soft) {
        c2 = aB - aA - _referenceAngle;
        angularError = physics::FPMath::Abs(c2);
    }
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        // Rebuilt from the present arms, since the bodies may have moved after _mass was computed.
        const physics::EffectiveMass::Matrix3 k = ConstraintMatrix(mA, mB, iA, iB, rA, rB);
        // The soft angle is the spring's business: only the point is corrected.
        const MathUtils::FineVector3 f = Solve(k, -c1, -c2, !soft && Products::Turns(iA, iB));
        Push(f, mA, iA, rA, cA, aA, mB, iB, rB, cB, aB);
    });

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // Both errors were measured before Push, so a pass that corrects more than the slop returns
    // false even if it succeeded.
    return positionError <= physics::Settings::LinearSlop && angularError <= physics::Settings::AngularSlop;
}

} // namespace joints
