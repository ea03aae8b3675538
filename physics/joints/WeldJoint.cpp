/*
 * Locks the relative position of two anchors and the relative angle of two bodies, with the angle
 * either rigid or held by a damped spring when Stiffness is positive. InitVelocityConstraints
 * prepares the inverse matrix, the spring terms and the warm start, SolveVelocityConstraints
 * iterates on them, and SolvePositionConstraints corrects the drift using the body data copied by
 * the first. _impulse holds the point impulse in X and Y and the angular one in Z, and Push
 * applies them to both bodies.
 */
#include "physics/joints/WeldJoint.h"

#include "physics/common/FPMathUtil.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::FPMathUtil;
using physics::MathUtils;
using physics::Rotation;

namespace {

// The symmetric point-and-angle constraint matrix for arms rA, rB.
FPMatrix3x3 ConstraintMatrix(FP mA, FP mB, FP iA, FP iB, const FPVector2& rA, const FPVector2& rB) {
    // Rows 0 and 1 are the anchor's x and y, row 2 the relative angle. M22 is the sum of the
    // inverse inertias, so it is zero exactly when neither body can turn; the callers test it for
    // that.
    FPMatrix3x3 k;
    k.M00 = mA + mB + (rA.Y * rA.Y) * iA + (rB.Y * rB.Y) * iB;
    k.M01 = ((-rA.Y) * rA.X) * iA - (rB.Y * rB.X) * iB;
    k.M02 = (-rA.Y) * iA - rB.Y * iB;
    k.M11 = mA + mB + (rA.X * rA.X) * iA + (rB.X * rB.X) * iB;
    k.M12 = rA.X * iA + rB.X * iB;
    k.M22 = iA + iB;
    k.M10 = k.M01;
    k.M20 = k.M02;
    k.M21 = k.M12;
    return k;
}

// Applies the point impulse p and the angular impulse z: A takes them
// negated, B as they are. Rounded to the nearest raw unit (see
// MathUtils::MulRound): rounded down, a chain of light welded bodies, whose
// inverse masses and inertias are large, bent steadily upward.
void Push(const FPVector2& p, FP z, FP mA, FP iA, const FPVector2& rA, FPVector2& vA, FP& wA, FP mB, FP iB,
          const FPVector2& rB, FPVector2& vB, FP& wB) {
    // The same arithmetic serves both phases: the velocity solver passes velocities, the position
    // solver passes centres and angles in their place.
    vA -= MathUtils::MulRound(p, mA);
    wA -= MathUtils::MulRound(MathUtils::CrossRound(rA, p) + z, iA);
    vB += MathUtils::MulRound(p, mB);
    wB += MathUtils::MulRound(MathUtils::CrossRound(rB, p) + z, iB);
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

    const FP aA = At(data.Positions, _indexA).Angle;
    const FP aB = At(data.Positions, _indexB).Angle;
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;
    const FP h = data.Step.Dt;

    _rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    const FPMatrix3x3 k = ConstraintMatrix(mA, mB, iA, iB, _rA, _rB);

    if (Stiffness > FP::Zero) {
        // With a spring, the point and the angle are solved separately: this inverts the point
        // block, and M22 is filled in below.
        FPMathUtil::GetInverse22(k, _mass);
        const FP invM = iA + iB;
        const FP c = aB - aA - _referenceAngle;
        // Softness of the spring as seen by one step. With h 0.5, stiffness 4 and damping 2 the
        // product is (2 + 2) × 0.5 = 2, so _gamma is 0.5; an angle error of 0.1 then gives a bias
        // of 0.5 × 0.2 = 0.1.
        _gamma = (Damping + h * Stiffness) * h;
        // A short step can make the fixed-point product round to zero, hence the test before
        // dividing.
        if (_gamma != FP::Zero) _gamma = FP::One / _gamma;
        _bias = _gamma * ((h * c) * Stiffness);
        const FP sum = invM + _gamma;
        // _gamma adds to the inverse inertia and so weakens the response: with inverse inertias
        // summing to 1.5 and a _gamma of 0.5, M22 is 1 / 2 = 0.5.
        _mass.M22 = sum != FP::Zero ? FP::One / sum : FP::Zero;
    } else {
        // Bodies that cannot turn leave the angle row singular: invert the
        // point block only.
        if (k.M22 == FP::Zero) {
            FPMathUtil::GetInverse22(k, _mass);
        } else {
            FPMathUtil::GetSymInverse33(k, _mass);
        }
        // The rigid case uses neither spring term; clearing them removes values left from a step
        // with a spring.
        _gamma = FP::Zero;
        _bias = FP::Zero;
    }

    if (data.Step.WarmStarting) {
        const FP r = data.Step.DtRatio;
        // The kept impulses are fitted to the present step length before being applied again,
        // angular part included.
        _impulse = FPVector3(r * _impulse.X, r * _impulse.Y, r * _impulse.Z);
        const FPVector2 p(_impulse.X, _impulse.Y);
        Push(p, _impulse.Z, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
    } else {
        _impulse = FPVector3::Zero;
    }

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void WeldJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;

    if (Stiffness > FP::Zero) {
        const FP cdot2 = wB - wA;
        // The bias drives the angle back, while the accumulated impulse times _gamma lets the
        // spring yield: the more it already pushes, the less is added.
        const FP impulse2 = (-_mass.M22) * (cdot2 + _bias + _impulse.Z * _gamma);
        _impulse.Z += impulse2;
        wA -= impulse2 * iA;
        wB += impulse2 * iB;

        // Taken after the spring has changed wA and wB, so the point row also cancels the anchor
        // motion the spring caused.
        const FPVector2 cdot1 = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
        const FPVector2 t(_mass.M00 * cdot1.X + _mass.M01 * cdot1.Y, _mass.M10 * cdot1.X + _mass.M11 * cdot1.Y);
        _impulse.X -= t.X;
        _impulse.Y -= t.Y;
        const FPVector2 p(-t.X, -t.Y);
        Push(p, FP::Zero, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
    } else {
        const FPVector2 cdot1 = vB + MathUtils::Cross(wB, _rB) - vA - MathUtils::Cross(wA, _rA);
        const FPVector3 cdot(cdot1.X, cdot1.Y, wB - wA);
        // The impulse from the effective mass, rounded like its application.
        const auto row = [&cdot](FP m0, FP m1, FP m2) {
            return MathUtils::MulRound(cdot.X, m0) + MathUtils::MulRound(cdot.Y, m1) + MathUtils::MulRound(cdot.Z, m2);
        };
        // All three rows are solved together, so the point and the angle do not disturb each other
        // as they would in turn.
        const FPVector3 t(row(_mass.M00, _mass.M01, _mass.M02), row(_mass.M10, _mass.M11, _mass.M12),
                          row(_mass.M20, _mass.M21, _mass.M22));
        _impulse -= t;
        const FPVector2 p(-t.X, -t.Y);
        Push(p, -t.Z, mA, iA, _rA, vA, wA, mB, iB, _rB, vB, wB);
    }

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool WeldJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    const FP mA = _invMassA, mB = _invMassB, iA = _invIa, iB = _invIb;

    // Arms and matrix are rebuilt from the current angles, because earlier passes and other joints
    // may have moved the bodies.
    const FPVector2 rA = MathUtils::Mul(Rotation(aA), _localAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(Rotation(aB), _localAnchorB - _localCenterB);
    const FPMatrix3x3 k = ConstraintMatrix(mA, mB, iA, iB, rA, rB);
    const FPVector2 c1 = cB + rB - cA - rA;
    const FP positionError = physics::FPMath::Sqrt(c1.Y * c1.Y + c1.X * c1.X);
    FP angularError;

    if (Stiffness > FP::Zero) {
        // The soft angle is the spring's business: only the point is corrected.
        angularError = FP::Zero;
        const FPVector2 s = FPMathUtil::Solve22(k, c1);
        const FPVector2 p(-s.X, -s.Y);
        Push(p, FP::Zero, mA, iA, rA, cA, aA, mB, iB, rB, cB, aB);
    } else {
        const FP c2 = aB - aA - _referenceAngle;
        angularError = physics::FPMath::Abs(c2);
        FPVector3 impulse;
        // Without any inverse inertia the third row is all zeros and the full system has no unique
        // solution, so only the point is solved.
        if (k.M22 > FP::Zero) {
            const FPVector3 s = FPMathUtil::Solve33(k, FPVector3(c1.X, c1.Y, c2));
            impulse = FPVector3(-s.X, -s.Y, -s.Z);
        } else {
            const FPVector2 s = FPMathUtil::Solve22(k, c1);
            impulse = FPVector3(-s.X, -s.Y, FP::Zero);
        }
        const FPVector2 p(impulse.X, impulse.Y);
        Push(p, impulse.Z, mA, iA, rA, cA, aA, mB, iB, rB, cB, aB);
    }

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // Errors as they stood on entry, before Push moved the bodies; with a spring only the point
    // error can make this false.
    return positionError <= physics::Settings::LinearSlop && angularError <= physics::Settings::AngularSlop;
}

} // namespace joints
