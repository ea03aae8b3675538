/*
 * Couples two revolute or prismatic joints so that coordinate 1 plus ratio times coordinate 2
 * keeps the value it had at construction. Each coupled joint gives a ground body (C or D) and a
 * moving body (A or B), and one scalar impulse acts on all four. InitVelocityConstraints decides
 * whether the gear can act in this step and caches bodies, rows and effective mass; both solvers
 * depend on that result and do nothing when it is negative. The velocity solver reuses the cached
 * rows, while the position solver rebuilds them from the current angles.
 */
#include "physics/joints/GearJoint.h"

#include <cstddef>

#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Rotation.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/RevoluteJoint.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace joints {

using physics::MathUtils;
using physics::Rotation;

namespace {

// The index must not be negative: -1 would wrap to the largest size_t.
std::size_t Ix(int index) { return static_cast<std::size_t>(index); }

// The anchors, axis and reference angle of one coupled joint; the coordinate
// of its current pose. moving is the joint's body B, ground its body A.
struct Side {
    FPVector2 localAnchorGround;
    FPVector2 localAnchorMoving;
    FPVector2 localAxisGround;
    FP referenceAngle;
    FP coordinate;
};

// The coordinate is an angle for a revolute joint and a distance along the axis for a prismatic
// one. A joint that is neither throws, so the constructor fails rather than leave a half-read
// side.
Side ReadSide(const Joint& joint, const physics::Body& moving, const physics::Body& ground) {
    Side side;
    if (joint.JointType() == JointType::RevoluteJoint) {
        const auto* revolute = dynamic_cast<const RevoluteJoint*>(&joint);
        if (revolute == nullptr) throw corelib::InvalidCastException("Unable to cast the joint to RevoluteJoint.");
        side.localAnchorGround = revolute->LocalAnchorA;
        side.localAnchorMoving = revolute->LocalAnchorB;
        side.referenceAngle = revolute->ReferenceAngle;
        // A revolute side has no axis; the solver reads the axis for prismatic sides only.
        side.localAxisGround = FPVector2::Zero;
        side.coordinate = moving.Sweep.A - ground.Sweep.A - side.referenceAngle;
        return side;
    }
    const auto* prismatic = dynamic_cast<const PrismaticJoint*>(&joint);
    if (prismatic == nullptr) throw corelib::InvalidCastException("Unable to cast the joint to PrismaticJoint.");
    side.localAnchorGround = prismatic->LocalAnchorA;
    side.localAnchorMoving = prismatic->LocalAnchorB;
    side.referenceAngle = prismatic->ReferenceAngle;
    side.localAxisGround = prismatic->LocalXAxisA;
    const physics::Transform& xfMoving = moving.Transform;
    const physics::Transform& xfGround = ground.Transform;
    // The moving body's anchor, expressed in the ground body's frame.
    const FPVector2 p = MathUtils::MulT(
        xfGround.Rotation,
        MathUtils::Mul(xfMoving.Rotation, side.localAnchorMoving) + (xfMoving.Position - xfGround.Position));
    // For example, with a ground anchor (1, 0), axis (1, 0) and p = (4, 2), the offset is (3, 2)
    // and the coordinate is 3; the sideways 2 does not count.
    side.coordinate = FPVector2::Dot(p - side.localAnchorGround, side.localAxisGround);
    return side;
}

} // namespace

// The constraint's row for the four bodies. The entries of C and D are stored without their minus
// sign, so users of the row subtract them. JvBD, JwB and JwD already contain the ratio.
struct GearJoint::Jacobian {
    FPVector2 JvAC;
    FP JwA;
    FP JwC;
    FPVector2 JvBD;
    FP JwB;
    FP JwD;
    FPVector2 rA;  // arms of the prismatic sides, for their coordinates
    FPVector2 rB;
};

// The gear's own bodies come from the coupled joints' B bodies and replace whatever the base
// constructor set. Anchors, axes and reference angles are copied, so solving does not go back to
// the coupled joints for them.
GearJoint::GearJoint(const GearJointDef& def) : Joint(def) {
    _joint1 = &Require(def.Joint1);
    _joint2 = &Require(def.Joint2);
    _typeA = _joint1->JointType();
    _typeB = _joint2->JointType();

    _bodyC = _joint1->BodyA;
    BodyA = _joint1->BodyB;
    const Side sideA = ReadSide(*_joint1, Require(BodyA), Require(_bodyC));
    _localAnchorC = sideA.localAnchorGround;
    _localAnchorA = sideA.localAnchorMoving;
    _referenceAngleA = sideA.referenceAngle;
    _localAxisC = sideA.localAxisGround;

    _bodyD = _joint2->BodyA;
    BodyB = _joint2->BodyB;
    const Side sideB = ReadSide(*_joint2, Require(BodyB), Require(_bodyD));
    _localAnchorD = sideB.localAnchorGround;
    _localAnchorB = sideB.localAnchorMoving;
    _referenceAngleB = sideB.referenceAngle;
    _localAxisD = sideB.localAxisGround;

    _ratio = def.Ratio;
    // Needs _ratio, set just before. With coordinates 1 and 0.5 and a ratio of 2 the constant is
    // 2, and the solvers hold the sum there.
    _constant = sideA.coordinate + (_ratio * sideB.coordinate);
    _impulse = FP::Zero;
}

FPVector2 GearJoint::GetAnchorA() const { return Require(BodyA).GetWorldPoint(_localAnchorA); }

FPVector2 GearJoint::GetAnchorB() const { return Require(BodyB).GetWorldPoint(_localAnchorB); }

FPVector2 GearJoint::GetReactionForce(FP inv_dt) const {
    // The force on A's side of the gear. For a revolute first joint _jvAc is zero, so the reaction
    // is a pure torque.
    return {(_jvAc.X * _impulse) * inv_dt, (_jvAc.Y * _impulse) * inv_dt};
}

FP GearJoint::GetReactionTorque(FP inv_dt) const { return (_jwA * _impulse) * inv_dt; }

void GearJoint::Dump() {
    using corelib::Format;
    using physics::DumpLogger;
    // A coupled joint that is gone has no number; -1 marks it.
    const int index1 = Linked(BodyA, _joint1, _bodyC) ? _joint1->Index : -1;
    const int index2 = Linked(BodyB, _joint2, _bodyD) ? _joint2->Index : -1;
    DumpLogger::Log("  GearJointDef jd;");
    DumpLogger::Log(Format("  jd.bodyA = bodies[{0}];", Require(BodyA).IslandIndex));
    DumpLogger::Log(Format("  jd.bodyB = bodies[{0}];", Require(BodyB).IslandIndex));
    DumpLogger::Log(Format("  jd.collideConnected = bool({0});", CollideConnected));
    DumpLogger::Log(Format("  jd.joint1 = joints[{0}];", index1));
    DumpLogger::Log(Format("  jd.joint2 = joints[{0}];", index2));
    DumpLogger::Log(Format("  jd.ratio = {0};", _ratio));
    DumpLogger::Log(Format("  joints[{0}] = world.CreateJoint(&jd);", Index));
}

// Two separate tests, since both pointers may name the same joint. A cleared pointer makes Linked
// return false, which turns the gear off at the next InitVelocityConstraints.
void GearJoint::ForgetCoupledJoint(const Joint* joint) {
    if (_joint1 == joint) _joint1 = nullptr;
    if (_joint2 == joint) _joint2 = nullptr;
}

bool GearJoint::Linked(const physics::Body* moving, const Joint* joint, const physics::Body* ground) {
    // A coupled joint joins its ground body to the gear's own body, so while
    // it lives its edge is in that body's list (which outlives the gear).
    // Only addresses are compared until the joint is found, so a freed joint
    // is never read.
    if (moving == nullptr || joint == nullptr) return false;
    for (auto* node = moving->JointEdges.First(); node != nullptr; node = node->Next()) {
        // A newer joint could sit at a freed joint's address, so the match also has to hang on the
        // remembered ground body.
        if (node->Value()->Joint == joint) return joint->BodyA == ground;
    }
    return false;
}

// Must hold before _bodyC or _bodyD is dereferenced: a coupled joint that is still linked vouches
// for its ground body, while Linked itself compares that body by address only.
bool GearJoint::CoupledJointsLinked() const {
    return Linked(BodyA, _joint1, _bodyC) && Linked(BodyB, _joint2, _bodyD);
}

bool GearJoint::AllFourInTheIsland() const {
    // The island search reaches bodies C and D through the coupled joints only
    // from a moving body that is not static, and only when they are enabled;
    // otherwise their island indices are stale and name other bodies.
    const auto moving = [](const physics::Body* b) {
        return b->IsEnabled() && b->BodyType() != physics::BodyType::StaticBody;
    };
    // C and D may be static, as a ground usually is; they only have to be enabled.
    return moving(BodyA) && moving(BodyB) && _bodyC->IsEnabled() && _bodyD->IsEnabled();
}

// Checked once per step for all four bodies, so the solvers can index both arrays without further
// tests.
bool GearJoint::IndicesFit(const physics::SolverData& data) const {
    const auto fits = [&data](int index) {
        return index >= 0 && Ix(index) < data.Positions.size() && Ix(index) < data.Velocities.size();
    };
    return fits(_indexA) && fits(_indexB) && fits(_indexC) && fits(_indexD);
}

// Fills the row for the given angles. The mass it returns is the sum of inverse mass terms along
// the row, not yet inverted: callers divide by it or pass it to EffectiveMass.
GearJoint::Jacobian GearJoint::Build(FP aA, FP aB, FP aC, FP aD, FP& mass) const {
    const Rotation qA(aA);
    const Rotation qB(aB);
    const Rotation qC(aC);
    const Rotation qD(aD);
    Jacobian j;
    mass = FP::Zero;

    if (_typeA == JointType::RevoluteJoint) {
        j.JvAC = FPVector2::Zero;
        // The coordinate is the plain angle difference, so each unit of spin counts as 1 and no
        // linear part is needed.
        j.JwA = FP::One;
        j.JwC = FP::One;
        mass += _iA + _iC;
    } else {
        const FPVector2 u = MathUtils::Mul(qC, _localAxisC);
        const FPVector2 rC = MathUtils::Mul(qC, _localAnchorC - _lcC);
        j.rA = MathUtils::Mul(qA, _localAnchorA - _lcA);
        j.JvAC = u;
        // Cross(r, u) is the anchor's speed along the axis per unit of spin. A spin of 1 moves a
        // point at (0, 2) by (-2, 0), which is -2 along u = (1, 0).
        j.JwC = MathUtils::Cross(rC, u);
        j.JwA = MathUtils::Cross(j.rA, u);
        mass += _mC + _mA + ((_iC * j.JwC) * j.JwC) + ((_iA * j.JwA) * j.JwA);
    }

    if (_typeB == JointType::RevoluteJoint) {
        j.JvBD = FPVector2::Zero;
        j.JwB = _ratio;
        j.JwD = _ratio;
        // The ratio enters squared, once from the row and once from the impulse's effect: a ratio
        // of 3 and an inertia sum of 0.5 give 4.5.
        mass += (_ratio * _ratio) * (_iB + _iD);
    } else {
        const FPVector2 u = MathUtils::Mul(qD, _localAxisD);
        const FPVector2 rD = MathUtils::Mul(qD, _localAnchorD - _lcD);
        j.rB = MathUtils::Mul(qB, _localAnchorB - _lcB);
        j.JvBD = _ratio * u;
        j.JwD = _ratio * MathUtils::Cross(rD, u);
        j.JwB = MathUtils::Cross(j.rB, u) * _ratio;
        // The mass terms need the squared ratio written out because the unit axis drops out of
        // them. JwD and JwB carry the ratio already, so multiplying their terms again would count
        // it twice.
        mass += ((_ratio * _ratio) * (_mB + _mD)) + ((_iD * j.JwD) * j.JwD) + ((_iB * j.JwB) * j.JwB);
    }
    return j;
}

namespace {

using Products = InverseProducts;

// One body's share of an impulse I along its Jacobian row: x += (m × I) × Jv,
// a += (i × I) × Jw, or the same subtracted.
template <typename Inverse>
void Push(FPVector2& x, FP& a, const Inverse& m, const Inverse& i, FP I, const FPVector2& Jv, FP Jw, bool add) {
    const FP mI = Products::Times(I, m);
    const FPVector2 dx(mI * Jv.X, mI * Jv.Y);
    const FP da = Products::Times(I, i) * Jw;
    if (add) {
        x += dx;
        a += da;
    } else {
        x -= dx;
        a -= da;
    }
}

} // namespace

// Inverts the row's sum: 0.25 gives a mass of 4. A sum of 0, when nothing can move, gives 0 and
// thus no impulse. The raw sum is used only when no body needs fine inverses; otherwise the sum is
// formed anew from the row.
FP GearJoint::EffectiveMass(const Jacobian& j, FP rawSum) const {
    if (!_fine) [[likely]] return rawSum > FP::Zero ? FP::One / rawSum : FP::Zero;
    Products::Int256 sum = Products::Share(j.JwA, j.JwA, _fineA.Inertia) + Products::Share(j.JwC, j.JwC, _fineC.Inertia) +
                           Products::Share(j.JwB, j.JwB, _fineB.Inertia) + Products::Share(j.JwD, j.JwD, _fineD.Inertia);
    // Linear shares exist only on prismatic sides. The axis has unit length, so the inverse masses
    // enter without a factor here and with the squared ratio on the second side.
    if (_typeA != JointType::RevoluteJoint) sum = sum + Products::Share(_fineA.Mass) + Products::Share(_fineC.Mass);
    if (_typeB != JointType::RevoluteJoint) {
        sum = sum + Products::Share(_ratio, _ratio, _fineB.Mass) + Products::Share(_ratio, _ratio, _fineD.Mass);
    }
    return sum > Products::Int256(0) ? Products::Reciprocal(sum) : FP::Zero;
}

// Works on velocities and on positions alike, x and a being either V and W or centre and angle. A
// and B are pushed along the row, C and D against it.
void GearJoint::PushAll(FP I, const Jacobian& j, FPVector2& xA, FP& aA, FPVector2& xB, FP& aB, FPVector2& xC, FP& aC,
                        FPVector2& xD, FP& aD) const {
    if (_fine) [[unlikely]] {
        Push(xA, aA, _fineA.Mass, _fineA.Inertia, I, j.JvAC, j.JwA, true);
        Push(xB, aB, _fineB.Mass, _fineB.Inertia, I, j.JvBD, j.JwB, true);
        Push(xC, aC, _fineC.Mass, _fineC.Inertia, I, j.JvAC, j.JwC, false);
        Push(xD, aD, _fineD.Mass, _fineD.Inertia, I, j.JvBD, j.JwD, false);
    } else {
        Push(xA, aA, _mA, _iA, I, j.JvAC, j.JwA, true);
        Push(xB, aB, _mB, _iB, I, j.JvBD, j.JwB, true);
        Push(xC, aC, _mC, _iC, I, j.JvAC, j.JwC, false);
        Push(xD, aD, _mD, _iD, I, j.JvBD, j.JwD, false);
    }
}

void GearJoint::InitVelocityConstraints(physics::SolverData& data) {
    physics::Body& bA = Require(BodyA);
    physics::Body& bB = Require(BodyB);
    // The order matters: AllFourInTheIsland dereferences C and D, which is allowed only once the
    // links are confirmed.
    _active = CoupledJointsLinked() && AllFourInTheIsland();
    if (!_active) {
        // A coupled joint is gone (its bodies may be too), or a body is out of
        // the island: act on nothing.
        _impulse = FP::Zero;
        _mass = FP::Zero;
        return;
    }
    physics::Body& bC = Require(_bodyC);
    physics::Body& bD = Require(_bodyD);

    _indexA = bA.IslandIndex;
    _indexB = bB.IslandIndex;
    _indexC = bC.IslandIndex;
    _indexD = bD.IslandIndex;
    _active = IndicesFit(data);
    if (!_active) {
        _impulse = FP::Zero;
        _mass = FP::Zero;
        return;
    }
    _lcA = bA.Sweep.LocalCenter;
    _lcB = bB.Sweep.LocalCenter;
    _lcC = bC.Sweep.LocalCenter;
    _lcD = bD.Sweep.LocalCenter;
    _mA = bA.InvMass;
    _mB = bB.InvMass;
    _mC = bC.InvMass;
    _mD = bD.InvMass;
    _iA = bA.InverseInertia;
    _iB = bB.InverseInertia;
    _iC = bC.InverseInertia;
    _iD = bD.InverseInertia;
    _fineA = InverseProducts::Body::Of(bA);
    _fineB = InverseProducts::Body::Of(bB);
    _fineC = InverseProducts::Body::Of(bC);
    _fineD = InverseProducts::Body::Of(bD);
    // One body with fine inverses switches all four to them, so that the effective mass and the
    // pushes use the same values.
    _fine = _fineA.Fine() || _fineB.Fine() || _fineC.Fine() || _fineD.Fine();

    const FP aA = data.Positions[Ix(_indexA)].Angle;
    const FP aB = data.Positions[Ix(_indexB)].Angle;
    const FP aC = data.Positions[Ix(_indexC)].Angle;
    const FP aD = data.Positions[Ix(_indexD)].Angle;
    physics::Velocity vA = data.Velocities[Ix(_indexA)];
    physics::Velocity vB = data.Velocities[Ix(_indexB)];
    physics::Velocity vC = data.Velocities[Ix(_indexC)];
    physics::Velocity vD = data.Velocities[Ix(_indexD)];

    FP mass;
    const Jacobian j = Build(aA, aB, aC, aD, mass);
    // Kept for the velocity iterations, which all work with the geometry from the start of the
    // step.
    _jvAc = j.JvAC;
    _jvBd = j.JvBD;
    _jwA = j.JwA;
    _jwB = j.JwB;
    _jwC = j.JwC;
    _jwD = j.JwD;
    _mass = EffectiveMass(j, mass);

    // Applying last step's total first lets the iterations begin near the solution. Without warm
    // starting the total restarts at 0.
    if (data.Step.WarmStarting) {
        // Carried over unscaled.
        PushAll(_impulse, j, vA.V, vA.W, vB.V, vB.W, vC.V, vC.W, vD.V, vD.W);
    } else {
        _impulse = FP::Zero;
    }

    data.Velocities[Ix(_indexA)] = vA;
    data.Velocities[Ix(_indexB)] = vB;
    data.Velocities[Ix(_indexC)] = vC;
    data.Velocities[Ix(_indexD)] = vD;
}

void GearJoint::SolveVelocityConstraints(physics::SolverData& data) {
    if (!_active) return;
    physics::Velocity vA = data.Velocities[Ix(_indexA)];
    physics::Velocity vB = data.Velocities[Ix(_indexB)];
    physics::Velocity vC = data.Velocities[Ix(_indexC)];
    physics::Velocity vD = data.Velocities[Ix(_indexD)];

    // Rate of change of the geared sum. For two revolute joints with ratio 2 and grounds at rest,
    // wA = 4 and wB = -1 give 2. If A and B have inverse inertia 1 and the grounds 0, the mass is
    // 1 / (1 + 4) = 0.2 and the impulse -0.4, leaving wA = 3.6 and wB = -1.8, whose rate is 0.
    const FP Cdot = FPVector2::Dot(_jvAc, vA.V - vC.V) + FPVector2::Dot(_jvBd, vB.V - vD.V) + (_jwA * vA.W) -
                    (_jwC * vC.W) + (_jwB * vB.W) - (_jwD * vD.W);
    // A heavy train's effective mass is as large as its mass: from 128 bits.
    const FP impulse = _fine ? MathUtils::MulWide(-_mass, Cdot) : (-_mass) * Cdot;
    // No clamp: the gear is an equality and may push either way.
    _impulse += impulse;

    // The arms rA and rB stay unset, as PushAll does not read them.
    Jacobian j;
    j.JvAC = _jvAc;
    j.JvBD = _jvBd;
    j.JwA = _jwA;
    j.JwB = _jwB;
    j.JwC = _jwC;
    j.JwD = _jwD;
    PushAll(impulse, j, vA.V, vA.W, vB.V, vB.W, vC.V, vC.W, vD.V, vD.W);

    data.Velocities[Ix(_indexA)] = vA;
    data.Velocities[Ix(_indexB)] = vB;
    data.Velocities[Ix(_indexC)] = vC;
    data.Velocities[Ix(_indexD)] = vD;
}

bool GearJoint::SolvePositionConstraints(physics::SolverData& data) {
    if (!_active) return true;
    physics::Position pA = data.Positions[Ix(_indexA)];
    physics::Position pB = data.Positions[Ix(_indexB)];
    physics::Position pC = data.Positions[Ix(_indexC)];
    physics::Position pD = data.Positions[Ix(_indexD)];

    FP mass;
    // Rebuilt because the angles have moved since the velocity phase; mass is again the uninverted
    // sum.
    const Jacobian j = Build(pA.Angle, pB.Angle, pC.Angle, pD.Angle, mass);

    FP coordinateA;
    if (_typeA == JointType::RevoluteJoint) {
        coordinateA = pA.Angle - pC.Angle - _referenceAngleA;
    } else {
        const Rotation qC(pC.Angle);
        const FPVector2 anchorC = _localAnchorC - _lcC;
        // Positions here are centres of mass, so both anchors are taken relative to C's local
        // centre. It cancels in the difference, which yields the same coordinate as ReadSide.
        const FPVector2 anchorA = MathUtils::MulT(qC, j.rA + (pA.Center - pC.Center));
        coordinateA = FPVector2::Dot(anchorA - anchorC, _localAxisC);
    }
    FP coordinateB;
    if (_typeB == JointType::RevoluteJoint) {
        coordinateB = pB.Angle - pD.Angle - _referenceAngleB;
    } else {
        const Rotation qD(pD.Angle);
        const FPVector2 anchorD = _localAnchorD - _lcD;
        const FPVector2 anchorB = MathUtils::MulT(qD, j.rB + (pB.Center - pD.Center));
        coordinateB = FPVector2::Dot(anchorB - anchorD, _localAxisD);
    }

    // Drift from the constant: coordinates 1.5 and 0.5 with ratio 2 and constant 2 give an error
    // of 0.5.
    const FP C = coordinateA + (_ratio * coordinateB) - _constant;
    // Divides by the raw sum: an error of 0.5 over a sum of 0.25 gives -2. With fine inverses the
    // result is replaced using the mass from the finer sum.
    FP impulse = mass > FP::Zero ? (-C) / mass : FP::Zero;
    if (_fine) [[unlikely]] impulse = MathUtils::MulWide(-C, EffectiveMass(j, mass));

    // This correction is not added to _impulse, so it affects neither the reported reaction nor
    // the next warm start.
    PushAll(impulse, j, pA.Center, pA.Angle, pB.Center, pB.Angle, pC.Center, pC.Angle, pD.Center, pD.Angle);

    data.Positions[Ix(_indexA)] = pA;
    data.Positions[Ix(_indexB)] = pB;
    data.Positions[Ix(_indexC)] = pC;
    data.Positions[Ix(_indexD)] = pD;

    // The linear error is taken as 0.
    return true;
}

} // namespace joints
