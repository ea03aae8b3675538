/*
 * Solves a pulley constraint on two bodies in 16.16 fixed point, with impulses along the two rope
 * segments. For a step, InitVelocityConstraints copies the body state, gets directions and
 * effective mass from RopeDirections and applies the rescaled impulse kept from before.
 * SolveVelocityConstraints reuses those stored values and adds to _impulse, while
 * SolvePositionConstraints rebuilds them in locals because the bodies have moved. Init must
 * therefore run first: both solvers read its indices, inverse masses and local centres.
 */
#include "physics/joints/PulleyJoint.h"

#include <type_traits>

#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Rotation.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;
using physics::Settings;

namespace {

// Segments at or below ten slops count as slack.
constexpr FP MinRopeLength = FP::FromRaw(3270);

} // namespace

// _constant is the total that SolvePositionConstraints restores: lengths 3 and 4 with a ratio of 2
// give 3 + 4 × 2 = 11. It comes from the definition's lengths, not from the bodies' pose at this
// moment.
PulleyJoint::PulleyJoint(const PulleyJointDef& def)
    : Joint(def),
      _constant(def.LengthA + (def.LengthB * def.Ratio)),
      _lengthA(def.LengthA),
      _lengthB(def.LengthB),
      _localAnchorA(def.LocalAnchorA),
      _localAnchorB(def.LocalAnchorB),
      _ratio(def.Ratio),
      _groundAnchorA(def.GroundAnchorA),
      _groundAnchorB(def.GroundAnchorB) {}

FP PulleyJoint::GetCurrentLengthA() const {
    return MathUtils::Length(Require(BodyA).GetWorldPoint(_localAnchorA) - _groundAnchorA);
}

FP PulleyJoint::GetCurrentLengthB() const {
    return MathUtils::Length(Require(BodyB).GetWorldPoint(_localAnchorB) - _groundAnchorB);
}

FPVector2 PulleyJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 PulleyJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 PulleyJoint::GetReactionForce(FP inv_dt) const {
    return {(_uB.X * _impulse) * inv_dt, (_uB.Y * _impulse) * inv_dt};
}

FP PulleyJoint::GetReactionTorque(FP /*inv_dt*/) const { return FP::Zero; }

void PulleyJoint::Dump() {
    using corelib::Format;
    using physics::DumpLogger;
    DumpLogger::Log("  PulleyJointDef jd;");
    DumpLogger::Log(Format("  jd.bodyA = bodies[{0}];", Require(BodyA).IslandIndex));
    DumpLogger::Log(Format("  jd.bodyB = bodies[{0}];", Require(BodyB).IslandIndex));
    DumpLogger::Log(Format("  jd.collideConnected = bool({0});", CollideConnected));
    DumpLogger::Log(Format("  jd.groundAnchorA.Set({0}, {1});", _groundAnchorA.X, _groundAnchorA.Y));
    DumpLogger::Log(Format("  jd.groundAnchorB.Set({0}, {1});", _groundAnchorB.X, _groundAnchorB.Y));
    DumpLogger::Log(Format("  jd.localAnchorA.Set({0}, {1});", _localAnchorA.X, _localAnchorA.Y));
    DumpLogger::Log(Format("  jd.localAnchorB.Set({0}, {1});", _localAnchorB.X, _localAnchorB.Y));
    DumpLogger::Log(Format("  jd.lengthA = {0};", _lengthA));
    DumpLogger::Log(Format("  jd.lengthB = {0};", _lengthB));
    DumpLogger::Log(Format("  jd.ratio = {0};", _ratio));
    DumpLogger::Log(Format("  joints[{0}] = world.CreateJoint(&jd);", Index));
}

void PulleyJoint::ShiftOrigin(const FPVector2& newOrigin) {
    // The ground anchors are the joint's world-space points, so they move with the origin; the
    // local anchors are relative to the bodies and stay.
    _groundAnchorA -= newOrigin;
    _groundAnchorB -= newOrigin;
}

void PulleyJoint::RopeDirections(const FPVector2& cA, const FPVector2& rA, const FPVector2& cB,
                                 const FPVector2& rB, FPVector2& uA, FPVector2& uB, FP& mass, FP& lengthA,
                                 FP& lengthB) const {
    uA = cA + rA - _groundAnchorA;
    uB = cB + rB - _groundAnchorB;
    lengthA = MathUtils::Length(uA);
    lengthB = MathUtils::Length(uB);

    // A zero direction makes the segment's impulse and torque vanish in Apply and avoids dividing
    // by a length near zero; the measured length is still returned for the position error.
    uA = lengthA > MinRopeLength ? (FP::One / lengthA) * uA : FPVector2::Zero;
    uB = lengthB > MinRopeLength ? (FP::One / lengthB) * uB : FPVector2::Zero;

    const FP ruA = MathUtils::Cross(rA, uA);
    const FP ruB = MathUtils::Cross(rB, uB);
    mass = _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Products = InverseProducts;
        if constexpr (std::is_same_v<std::decay_t<decltype(mA)>, FP>) {
            // With inverse masses of 1, no lever arm and a ratio of 2, the sum is 1 + 1 × 4 = 5
            // and the mass 0.2. Two bodies that cannot move give a sum of 0, which is returned as
            // the mass so that no impulse results.
            const FP sum = (mA + ((iA * ruA) * ruA)) + ((mB + ((iB * ruB) * ruB)) * (_ratio * _ratio));
            return sum > FP::Zero ? FP::One / sum : sum;
        } else {
            // B's share times ratio², exact.
            const Products::Int256 b = Products::Share(mB) + Products::Share(ruB, ruB, iB);
            // Each raw ratio carries 16 fraction bits, so the square carries 32; the shift after
            // the product removes them and leaves b's own scale.
            const Products::Int256 ratio2 = Products::Int256(_ratio.RawValue) * Products::Int256(_ratio.RawValue);
            return Products::Reciprocal(Products::Share(mA) + Products::Share(ruA, ruA, iA) + ((b * ratio2) >> 32));
        }
    });
}

void PulleyJoint::Apply(FP impulse, const FPVector2& uA, const FPVector2& rA, const FPVector2& uB,
                        const FPVector2& rB, FPVector2& vA, FP& wA, FPVector2& vB, FP& wB) const {
    // uA and uB point from the ground anchor to the body, so a positive impulse pulls both bodies
    // towards their ground anchors.
    const FPVector2 PA = (-impulse) * uA;
    const FPVector2 PB = ((-impulse) * _ratio) * uB;
    _inverses.With(_invMassA, _invMassB, _invIa, _invIb, [&](const auto& mA, const auto& mB, const auto& iA, const auto& iB) {
        using Products = InverseProducts;
        vA += FPVector2(Products::Times(PA.X, mA), Products::Times(PA.Y, mA));
        wA += Products::Times(MathUtils::CrossWide(rA, PA), iA);
        vB += FPVector2(Products::Times(PB.X, mB), Products::Times(PB.Y, mB));
        wB += Products::Times(MathUtils::CrossWide(rB, PB), iB);
    });
}

void PulleyJoint::InitVelocityConstraints(physics::SolverData& data) {
    physics::Body& bodyA = Require(BodyA);
    physics::Body& bodyB = Require(BodyB);
    CopyBodySolverState(bodyA, _indexA, _localCenterA, _invMassA, _invIa);
    CopyBodySolverState(bodyB, _indexB, _localCenterB, _invMassB, _invIb);
    _inverses.Load(bodyA, bodyB);

    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const Rotation qA(aA);
    const Rotation qB(aB);
    _rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
    _rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);

    FP lengthA;
    FP lengthB;
    RopeDirections(cA, _rA, cB, _rB, _uA, _uB, _mass, lengthA, lengthB);

    if (data.Step.WarmStarting) {
        // Rescales the kept impulse to the new step length: a DtRatio of 0.5 turns 8 into 4.
        _impulse = data.Step.DtRatio * _impulse;
        Apply(_impulse, _uA, _rA, _uB, _rB, vA, wA, vB, wB);
    } else {
        _impulse = FP::Zero;
    }

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

void PulleyJoint::SolveVelocityConstraints(physics::SolverData& data) {
    FPVector2 vA, vB;
    FP wA, wB;
    LoadVelocities(data, _indexA, vA, wA, _indexB, vB, wB);

    const FPVector2 vpA = vA + MathUtils::Cross(wA, _rA);
    const FPVector2 vpB = vB + MathUtils::Cross(wB, _rB);

    // mass × (−Cdot) with Cdot = −uA·vpA − ratio × uB·vpB.
    const FP cdot = FPVector2::Dot(_uA, vpA) + (_ratio * FPVector2::Dot(_uB, vpB));
    // A heavy load's effective mass is as large as its mass: from 128 bits.
    const FP impulse = _inverses.Fine ? MathUtils::MulWide(_mass, cdot) : _mass * cdot;
    // Not clamped: the total may take either sign, so the rope resists shortening as well as
    // stretching. With a mass of 0.2, a ratio of 2 and A moving away at 1, the impulse 0.2 leaves
    // A at 0.8 and draws B in at 0.4, and 0.8 − 2 × 0.4 = 0.
    _impulse += impulse;
    Apply(impulse, _uA, _rA, _uB, _rB, vA, wA, vB, wB);

    StoreVelocities(data, _indexA, vA, wA, _indexB, vB, wB);
}

bool PulleyJoint::SolvePositionConstraints(physics::SolverData& data) {
    FPVector2 cA, cB;
    FP aA, aB;
    LoadPositions(data, _indexA, cA, aA, _indexB, cB, aB);

    const Rotation qA(aA);
    const Rotation qB(aB);
    const FPVector2 rA = MathUtils::Mul(qA, _localAnchorA - _localCenterA);
    const FPVector2 rB = MathUtils::Mul(qB, _localAnchorB - _localCenterB);

    FPVector2 uA;
    FPVector2 uB;
    FP mass;
    FP lengthA;
    FP lengthB;
    RopeDirections(cA, rA, cB, rB, uA, uB, mass, lengthA, lengthB);

    // Negative when the rope is too long: constant 11 with lengths 3.1 and 4 at ratio 2 gives
    // −0.1. Negating it makes the impulse positive, which shortens both segments.
    const FP C = _constant - lengthA - (_ratio * lengthB);
    const FP linearError = physics::FPMath::Abs(C);

    Apply(_inverses.Fine ? MathUtils::MulWide(-mass, C) : (-mass) * C, uA, rA, uB, rB, cA, aA, cB, aB);

    StorePositions(data, _indexA, cA, aA, _indexB, cB, aB);

    // The error is the one found before this correction, so a pass that repairs a large error
    // still reports false.
    return linearError < Settings::LinearSlop;
}

} // namespace joints
