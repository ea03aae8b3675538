/*
 * Holds two anchors, one on each body, at a distance: as a spring between a minimum and a maximum,
 * or as a rigid rod when the two are equal. InitVelocityConstraints must run first in a step,
 * because it caches the axis, arms, inverse masses and effective masses that the velocity
 * iterations read; the position pass reuses _mass but measures the geometry again. Separate
 * accumulated impulses for the spring or rod, the lower limit and the upper limit act along _u and
 * carry over to warm start the next step. Velocities and positions are loaded from SolverData into
 * locals, changed there and stored back.
 */
#include "physics/joints/DistanceJoint.h"

#include <type_traits>

#include "physics/common/Color.h"
#include "physics/common/FPMathUtil.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"

namespace joints {

using physics::FPMath;
using physics::FPMathUtil;
using physics::MathUtils;
using physics::Rotation;
using physics::Settings;

namespace {
using Products = InverseProducts;
} // namespace

// Takes world anchors and converts them with the bodies' present poses, so the bodies must already
// be placed. All three lengths become equal, as with anchors (0, 0) and (3, 4), which give 5. The
// joint is therefore a rigid rod, and Stiffness has no effect until the limits are set apart.
void DistanceJointDef::Initialize(physics::Body* b1, physics::Body* b2, const FPVector2& anchor1,
                                  const FPVector2& anchor2) {
    RequireBodyArguments(b1, "b1", b2, "b2");
    BodyA = b1;
    BodyB = b2;
    LocalAnchorA = b1->GetLocalPoint(anchor1);
    LocalAnchorB = b2->GetLocalPoint(anchor2);
    const FPVector2 d = anchor2 - anchor1;
    Length = FPMath::Max(MathUtils::Length(d), Settings::LinearSlop);
    MinLength = Length;
    MaxLength = Length;
}

// The maximum is raised to the minimum already stored, so a definition with minimum 3 and maximum
// 2 gives 3 and 3. This reads _minLength during construction, so that member must stay declared
// before _maxLength.
DistanceJoint::DistanceJoint(const DistanceJointDef& def)
    : Joint(def),
      _localAnchorA(def.LocalAnchorA),
      _localAnchorB(def.LocalAnchorB),
      _length(FPMath::Max(def.Length, Settings::LinearSlop)),
      _minLength(FPMath::Max(def.MinLength, Settings::LinearSlop)),
      _maxLength(FPMath::Max(def.MaxLength, _minLength)),
      Stiffness(def.Stiffness),
      Damping(def.Damping) {}

// Drops the impulse accumulated for the old length, so it is not warm started into the new one.
// The length is not held between the limits; the value returned is the one stored.
FP DistanceJoint::SetLength(FP length) {
    _impulse = FP::Zero;
    _length = FPMath::Max(Settings::LinearSlop, length);
    return _length;
}

// Cannot pass the maximum: with a maximum of 5, asking for 7 stores 5 and makes the joint rigid.
// To move both limits up, set the maximum first.
FP DistanceJoint::SetMinLength(FP minLength) {
    _lowerImpulse = FP::Zero;
    _minLength = MathUtils::Clamp(minLength, Settings::LinearSlop, _maxLength);
    return _minLength;
}

// Cannot pass below the minimum, so to move both limits down, set the minimum first.
FP DistanceJoint::SetMaxLength(FP maxLength) {
    _upperImpulse = FP::Zero;
    _maxLength = FPMath::Max(maxLength, _minLength);
    return _maxLength;
}

// Measured from the bodies as they are now, unlike _currentLength, which dates from the last
// InitVelocityConstraints.
FP DistanceJoint::GetCurrentLength() const {
    const FPVector2 pA = Require(BodyA).GetWorldPoint(_localAnchorA);
    const FPVector2 pB = Require(BodyB).GetWorldPoint(_localAnchorB);
    return MathUtils::Length(pB - pA);
}

FPVector2 DistanceJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 DistanceJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 DistanceJoint::GetReactionForce(FP inv_dt) const {
    // The upper limit pulls the anchors together while positive values of the others push them
    // apart, hence its minus sign. Impulse over time is force: a sum of 2 at inv_dt 60 gives 120.
    const FP s = (_impulse + _lowerImpulse - _upperImpulse) * inv_dt;
    return {s * _u.X, s * _u.Y};
}

FP DistanceJoint::GetReactionTorque(FP /*inv_dt*/) const { return FP::Zero; }

// Writes nothing: this kind has no creation text.
void DistanceJoint::Dump() {}

// Serves velocities and positions alike: SolvePositionConstraints passes centres and angles in the
// velocity parameters, with P as a correction of position.
template <typename Inverse>
void DistanceJoint::ApplyImpulse(const FPVector2& P, const FPVector2& rA, const FPVector2& rB, const Inverse& mA,
                                 const Inverse& mB, const Inverse& iA, const Inverse& iB, FPVector2& vA, FP& wA,
                                 FPVector2& vB, FP& wB) {
    Products::Apply(P, MathUtils::CrossWide(rA, P), MathUtils::CrossWide(rB, P), mA, iA, mB, iB, vA, wA, vB, wB);
}

void DistanceJoint::InitVelocityConstraints(physics::SolverData& data) {
    CopyBodySolverState(Require(BodyA), _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(Require(BodyB), _indexB, _localCenterB, _invMassB, _invIb);
    _inverses.Load(Require(BodyA), Require(BodyB));

    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const Rotation qA(aA), qB(aB);
    // Arms run from the centre of mass, not the body origin, because the solver's positions and
    // velocities are those of the centre.
    _rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
    _u = cB + _rB - cA - _rA;
    _currentLength = MathUtils::Length(_u);

    // Anchors this close give no reliable direction, and dividing by the length could blow up. A
    // zero axis makes the impulses of this step act on nothing, and clearing the sums keeps old
    // ones from returning later.
    if (_currentLength > Settings::LinearSlop) {
        const FP inv = FP::One / _currentLength;
        _u = {inv * _u.X, inv * _u.Y};
    } else {
        _u = FPVector2::Zero;
        _impulse = FP::Zero;
        _lowerImpulse = FP::Zero;
        _upperImpulse = FP::Zero;
    }

    const FP crAu = MathUtils::Cross(_rA, _u);
    const FP crBu = MathUtils::Cross(_rB, _u);
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        // Damping alone makes no spring: without stiffness only the limits act, and with equal
        // limits the rod ignores both settings.
        const bool soft = Stiffness > FP::Zero && _minLength < _maxLength;
        FP g = FP::Zero, C = FP::Zero;
        if (soft) {
            const FP h = data.Step.Dt;
            C = _currentLength - _length;
            // With Dt 0.1, stiffness 100 and damping 2, g is (2 + 10) * 0.1 = 1.2, and its
            // reciprocal gamma is about 0.833.
            g = (Damping + h * Stiffness) * h;
        }
        if constexpr (std::is_same_v<Inverse, FP>) {
            const FP invMass = mA + mB + (iA * crAu) * crAu + (iB * crBu) * crBu;
            // Zero when neither body can move along the axis, which turns the impulses into zero
            // instead of dividing by zero.
            _mass = invMass != FP::Zero ? FP::One / invMass : FP::Zero;
            if (soft) {
                _gamma = g != FP::Zero ? FP::One / g : FP::Zero;
                const FP sum = invMass + _gamma;
                // Gamma adds give to the constraint: an inverse mass of 1.5 plus 0.833 gives a
                // soft mass of about 0.43, against 0.67 for the rigid one.
                SoftMass = FPMath::Abs(sum) > Settings::Epsilon ? FP::One / sum : FP::Zero;
            }
        } else {
            const auto invMass = Products::Row(mA, iA, crAu, mB, iB, crBu);
            _mass = Products::Reciprocal(invMass);
            if (soft) {
                // This branch leaves _gamma unwritten, so later reads must choose between the two
                // through Pick with the same Inverse type.
                _fineGamma = Products::Softness(g);
                SoftMass = Products::Reciprocal(invMass + Products::Share(_fineGamma));
            }
        }
        if (soft) {
            // The speed that draws the length back to rest: stretched by 0.5 with the figures
            // above, 0.1 * 0.5 * 100 * 0.833 is about 4.17.
            _bias = Products::Times((data.Step.Dt * C) * Stiffness, Products::Pick<Inverse>(_gamma, _fineGamma));
        } else {
            _gamma = FP::Zero;
            _fineGamma = {};
            _bias = FP::Zero;
            SoftMass = _mass;
        }

        if (data.Step.WarmStarting) {
            // Stored impulses belong to the previous step's duration. Scaling keeps the force the
            // same: at a ratio of 0.5, an impulse of 4 restarts as 2.
            const FP r = data.Step.DtRatio;
            _impulse = MathUtils::MulWide(r, _impulse);
            _lowerImpulse = MathUtils::MulWide(r, _lowerImpulse);
            _upperImpulse = MathUtils::MulWide(r, _upperImpulse);
            const FP s = _impulse + _lowerImpulse - _upperImpulse;
            ApplyImpulse({s * _u.X, s * _u.Y}, _rA, _rB, mA, mB, iA, iB, vA, wA, vB, wB);
        } else {
            _impulse = FP::Zero;
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void DistanceJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Inverse = std::decay_t<decltype(mA)>;
        // Called again before each constraint, since the impulse applied by the one before has
        // changed vA, wA, vB and wB.
        const auto pointVelocities = [&](FPVector2& vpA, FPVector2& vpB) {
            vpA = vA + MathUtils::Cross(wA, _rA);
            vpB = vB + MathUtils::Cross(wB, _rB);
        };
        FPVector2 vpA, vpB;

        // The spring goes first and the limits after it, so they correct whatever it did in the
        // same iteration.
        if (_minLength < _maxLength) {
            if (Stiffness > FP::Zero) {
                pointVelocities(vpA, vpB);
                const FP Cdot = FPVector2::Dot(_u, vpB - vpA);
                const FP gammaImpulse = Products::Times(_impulse, Products::Pick<Inverse>(_gamma, _fineGamma));
                // Feeding back the accumulated impulse lets the spring yield instead of acting as
                // a rod. With no relative speed or earlier impulse, a bias of 4.17 gives about
                // -1.79, pulling the anchors together.
                const FP impulse = Products::MassTimes<Inverse>(-SoftMass, Cdot + _bias + gammaImpulse);
                _impulse = _impulse + impulse;
                ApplyImpulse({impulse * _u.X, impulse * _u.Y}, _rA, _rB, mA, mB, iA, iB, vA, wA, vB, wB);
            }
            {
                const FP C = _currentLength - _minLength;
                // The slack may be used up within this step: 0.1 above the minimum at InvDt 60
                // allows a closing speed of 6 before the limit pushes.
                const FP bias = data.Step.InvDt * FPMath::Max(FP::Zero, C);
                pointVelocities(vpA, vpB);
                const FP Cdot = FPVector2::Dot(_u, vpB - vpA);
                const FP impulse = Products::MassTimes<Inverse>(-_mass, Cdot + bias);
                const FP old = _lowerImpulse;
                // The sum is clamped, not the increment, so a later iteration can take back an
                // earlier push: old 3 and impulse -5 leave 0, and d is -3.
                _lowerImpulse = FPMath::Max(FP::Zero, old + impulse);
                const FP d = _lowerImpulse - old;
                ApplyImpulse({d * _u.X, d * _u.Y}, _rA, _rB, mA, mB, iA, iB, vA, wA, vB, wB);
            }
            {
                // Saturating: the default maximum is the largest value.
                const FP C = FPMath::Max(FP::Zero, _maxLength - _currentLength);
                const FP bias = FPMathUtil::SafeMul(C, data.Step.InvDt);
                pointVelocities(vpA, vpB);
                // Reversed against the lower limit: positive while the anchors close. With a bias
                // of 6 and anchors parting at 8, s is -2, m is negative and the accumulated pull
                // grows.
                const FP Cdot = FPVector2::Dot(_u, vpA - vpB);
                const FP s = FPMathUtil::SafeAdd(Cdot, bias);
                // Saturating like the bias for ordinary bodies; a heavy one's
                // effective mass would saturate it at every speed.
                FP m;
                if constexpr (std::is_same_v<Inverse, FP>) {
                    m = FPMathUtil::SafeMul(_mass, s);
                } else {
                    m = Products::MassTimes<Inverse>(_mass, s);
                }
                const FP old = _upperImpulse;
                _upperImpulse = FPMath::Max(FP::Zero, old - m);
                // Old minus new, so a growing pull gives a negative d, which draws the anchors
                // together along _u.
                const FP d = old - _upperImpulse;
                ApplyImpulse({d * _u.X, d * _u.Y}, _rA, _rB, mA, mB, iA, iB, vA, wA, vB, wB);
            }
        } else {
            pointVelocities(vpA, vpB);
            const FP Cdot = FPVector2::Dot(_u, vpB - vpA);
            // A rod both pushes and pulls, so nothing is clamped. Only speed is removed here;
            // error in length is left to SolvePositionConstraints.
            const FP impulse = Products::MassTimes<Inverse>(-Cdot, _mass);
            _impulse = _impulse + impulse;
            ApplyImpulse({impulse * _u.X, impulse * _u.Y}, _rA, _rB, mA, mB, iA, iB, vA, wA, vB, wB);
        }
    });

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool DistanceJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    const Rotation qA(aA), qB(aB);
    // Measured afresh, because earlier position passes have moved the bodies since _rA and _u were
    // cached.
    const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);
    const FPVector2 u = cB + rB - cA - rA;
    const FP length = MathUtils::Length(u);
    const FPVector2 n = FPVector2::Normalize(u);

    const bool equalLimits = FPMath::Abs(_minLength - _maxLength) < Settings::Epsilon;
    // Between the limits there is nothing to correct; a stretched spring is not an error of
    // position.
    if (!equalLimits && _minLength <= length && length <= _maxLength) return true;

    // With limits 2 and 5, a length of 1.5 gives -0.5 and pushes the anchors apart, while 6 gives
    // 1 and pulls them together.
    const FP C = (equalLimits || length < _minLength) ? length - _minLength : length - _maxLength;
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        const FP impulse = Products::MassTimes<std::decay_t<decltype(mA)>>(-_mass, C);
        const FPVector2 P(impulse * n.X, impulse * n.Y);
        ApplyImpulse(P, rA, rB, mA, mB, iA, iB, cA, aA, cB, aB);
    });

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // Judges the error found before this correction, so a large one reports false even if it has
    // just been removed, and another pass must confirm it.
    return FPMath::Abs(C) < Settings::LinearSlop;
}

void DistanceJoint::Draw(physics::IDrawer* drawer) {
    if (drawer == nullptr) throw corelib::ArgumentNullException("drawer");
    const FPVector2 pA = MathUtils::Mul(Require(BodyA).Transform, _localAnchorA);
    const FPVector2 pB = MathUtils::Mul(Require(BodyB).Transform, _localAnchorB);
    const FPVector2 axis = FPVector2::Normalize(pB - pA);

    const physics::Color c1 = physics::Color::FromArgb(0.7f, 0.7f, 0.7f);
    const physics::Color c2 = physics::Color::FromArgb(0.3f, 0.9f, 0.3f);
    const physics::Color c3 = physics::Color::FromArgb(0.9f, 0.3f, 0.3f);
    const physics::Color c4 = physics::Color::FromArgb(0.4f, 0.4f, 0.4f);

    drawer->DrawSegment(pA, pB, c4);
    const auto along = [&](FP distance) {
        return FPVector2(pA.X + distance * axis.X, pA.Y + distance * axis.Y);
    };
    drawer->DrawPoint(along(_length), FP(8), c1);

    // Equal limits coincide with the rod and get no marks. A minimum at its floor or a maximum at
    // MaxFloat sets no useful bound, so it is not drawn either.
    if (FPMath::Abs(_minLength - _maxLength) > Settings::Epsilon) {
        if (_minLength > Settings::LinearSlop) drawer->DrawPoint(along(_minLength), FP(4), c2);
        if (_maxLength < Settings::MaxFloat) drawer->DrawPoint(along(_maxLength), FP(4), c3);
    }
}

} // namespace joints
