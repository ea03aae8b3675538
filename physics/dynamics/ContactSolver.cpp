#include "physics/dynamics/ContactSolver.h"

#include <cstring>
#include <type_traits>

#include "physics/collision/WorldManifold.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/PositionSolverManifold.h"
#include "platform/corelib/ArrayPool.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

namespace {

std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Relative velocity at a contact point: each product rounds on its own before
// it is added or subtracted (not MathUtils::Cross, which negates w first).
FPVector2 RelativeVelocity(const FPVector2& vA, FP wA, const FPVector2& vB, FP wB, const FPVector2& ra,
                           const FPVector2& rb) {
    return {vB.X - vA.X - (wB * rb.Y) + (wA * ra.Y), vB.Y - vA.Y + (wB * rb.X) - (wA * ra.X)};
}

FP InverseOrZero(FP k) { return k > FP::Zero ? FP::One / k : FP::Zero; }

// Clears the first count records in one pass: the constraint records are plain
// values whose cleared state is all zero bytes.
template <typename T>
void ClearRecords(std::span<T> records, int count) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(records.data()), 0, sizeof(T) * static_cast<std::size_t>(count));
}

// Whether the two points' block is well conditioned: k11² < 1000 · det, in
// unrounded products. The rounded squares of a heavy body's entries (a few
// hundred raw units) are 0, which failed the test, dropped the second point
// and let a heavy box turn through the ground on one corner. The products of
// two raw values fit in 128 bits, and so does their difference; 1000 · det
// need not, so the test is floor(k11² / 1000) < det, which is the same.
bool WellConditioned(FP k11, FP k12, FP k22) {
    using fixedpoint::detail::Int128;
    const auto wide = [](FP a, FP b) { return static_cast<Int128>(a.RawValue) * b.RawValue; };
    return wide(k11, k11) / 1000 < wide(k11, k22) - wide(k12, k12);
}

// The block entries of heavy bodies, whose inverse masses and inertias are a
// few raw units: each rounded product of an arm's square with such an
// inertia loses up to a whole raw unit, so the entries came out anything
// from a third to all of their value, and the block solve that trusted them
// spun a 40,000 kg box off its ground. Entries below one unit (2^16 raw, that
// is beyond about 1 kg) are taken from the unrounded products and rounded
// once; larger ones keep their rounded products, whose error is then below
// 2^-15 of the entry.
void BlockEntries(const ContactVelocityConstraint& vc, FP rn1A, FP rn1B, FP rn2A, FP rn2B, FP& k11, FP& k12,
                  FP& k22) {
    using fixedpoint::detail::Int128;
    const FP mA = vc.InvMassA, mB = vc.InvMassB, iA = vc.InvIa, iB = vc.InvIb;
    if (k11 >= FP::One && k22 >= FP::One) return;
    if (!MathUtils::RawsWithin({mA, mB, rn1A, rn1B, rn2A, rn2B}, 40) || !MathUtils::RawsWithin({iA, iB}, 44)) return;
    const auto entry = [&](FP a1, FP b1, FP a2, FP b2) {
        const Int128 sum = (Int128{mA.RawValue + mB.RawValue} << 32) + Int128{a1.RawValue} * a2.RawValue * iA.RawValue +
                           Int128{b1.RawValue} * b2.RawValue * iB.RawValue;
        return FP::FromRaw(static_cast<std::int64_t>(fixedpoint::detail::RoundShift(sum, 32)));
    };
    k11 = entry(rn1A, rn1B, rn1A, rn1B);
    k22 = entry(rn2A, rn2B, rn2A, rn2B);
    k12 = entry(rn1A, rn1B, rn2A, rn2B);
}

// The solver velocities of one constraint's two bodies, read once and written
// back once per constraint.
struct PairVelocities {
    FPVector2 vA;
    FP wA;
    FPVector2 vB;
    FP wB;

    static PairVelocities Load(std::span<const Velocity> velocities, const ContactVelocityConstraint& vc) {
        const Velocity& a = velocities[At(vc.IndexA)];
        const Velocity& b = velocities[At(vc.IndexB)];
        return {a.V, a.W, b.V, b.W};
    }
    void Store(std::span<Velocity> velocities, const ContactVelocityConstraint& vc) const {
        velocities[At(vc.IndexA)] = Velocity{vA, wA};
        velocities[At(vc.IndexB)] = Velocity{vB, wB};
    }
    // Impulse P at arms ra, rb: pushes A back and B forward. Applied with
    // rounded products (see MathUtils::MulRound): a light body multiplies
    // every raw unit of bias in P or in its torque by its inverse mass or
    // inertia, and the friction and normal rows do not remove it again.
    void Apply(const ContactVelocityConstraint& vc, const FPVector2& P, const FPVector2& ra, const FPVector2& rb) {
        vA = vA - MathUtils::MulRound(P, vc.InvMassA);
        wA = wA - MathUtils::MulRound(MathUtils::CrossRound(ra, P), vc.InvIa);
        vB = vB + MathUtils::MulRound(P, vc.InvMassB);
        wB = wB + MathUtils::MulRound(MathUtils::CrossRound(rb, P), vc.InvIb);
    }
    FPVector2 Relative(const FPVector2& ra, const FPVector2& rb) const {
        return RelativeVelocity(vA, wA, vB, wB, ra, rb);
    }
};

// One point's friction row. The rows are inlined into the loop so that the
// pair's velocities stay in registers across them.
[[gnu::always_inline]] inline void SolveFriction(const ContactVelocityConstraint& vc, VelocityConstraintPoint& vcp,
                                                 PairVelocities& v) {
    const FPVector2 t(vc.Normal.Y, -vc.Normal.X);
    const FPVector2 dv = v.Relative(vcp.Ra, vcp.Rb);
    // Rounded: with the library's product every step's friction impulse
    // came out up to a raw unit toward -t, and a column of boxes slid
    // and leaned steadily toward -x.
    FP lambda = MathUtils::MulRound(
        vcp.TangentMass, vc.TangentSpeed - MathUtils::MulRound(dv.X, t.X) - MathUtils::MulRound(dv.Y, t.Y));
    // Rounded: a light body's normal impulse is a few hundred raw units,
    // and a bound always rounded down made its friction weaker than Coulomb's.
    // From 128 bits: a large friction times a heavy body's impulse leaves 64.
    const FP maxFriction = MathUtils::MulRoundWide(vc.Friction, vcp.NormalImpulse);
    const FP newImpulse = MathUtils::Clamp(vcp.TangentImpulse + lambda, -maxFriction, maxFriction);
    lambda = newImpulse - vcp.TangentImpulse;
    vcp.TangentImpulse = newImpulse;
    v.Apply(vc, MathUtils::MulRound(t, lambda), vcp.Ra, vcp.Rb);
}

// The normal row of a one-point constraint.
[[gnu::always_inline]] inline void SolveNormal(const ContactVelocityConstraint& vc, VelocityConstraintPoint& vcp,
                                               PairVelocities& v) {
    const FP vn = FPVector2::Dot(v.Relative(vcp.Ra, vcp.Rb), vc.Normal);
    FP lambda = (-vcp.NormalMass) * (vn - vcp.VelocityBias);
    const FP newImpulse = FPMath::Max(vcp.NormalImpulse + lambda, FP::Zero);
    lambda = newImpulse - vcp.NormalImpulse;
    vcp.NormalImpulse = newImpulse;
    v.Apply(vc, MathUtils::MulRound(vc.Normal, lambda), vcp.Ra, vcp.Rb);
}

// Two-point normal constraint: finds the first of the four cases (both, only
// the first, only the second, neither point pushing) whose solution is
// admissible and applies it; with none, nothing changes this iteration.
[[gnu::always_inline]] inline void SolveBlock(ContactVelocityConstraint& vc, PairVelocities& v) {
    VelocityConstraintPoint& cp1 = vc.Points.Value0;
    VelocityConstraintPoint& cp2 = vc.Points.Value1;
    const FPVector2 n = vc.Normal;
    const FPVector2 a(cp1.NormalImpulse, cp2.NormalImpulse);
    FP vn1 = FPVector2::Dot(v.Relative(cp1.Ra, cp1.Rb), n);
    FP vn2 = FPVector2::Dot(v.Relative(cp2.Ra, cp2.Rb), n);
    const FPMatrix2x2& K = vc.K;
    const FPMatrix2x2& NM = vc.NormalMass;
    const FPVector2 b(vn1 - cp1.VelocityBias - ((K.M00 * a.X) + (K.M01 * a.Y)),
                      vn2 - cp2.VelocityBias - ((K.M10 * a.X) + (K.M11 * a.Y)));

    FPVector2 x(-((NM.M00 * b.X) + (NM.M01 * b.Y)), -((NM.M10 * b.X) + (NM.M11 * b.Y)));
    bool accepted = x.X >= FP::Zero && x.Y >= FP::Zero;
    if (!accepted) {
        x = FPVector2((-cp1.NormalMass) * b.X, FP::Zero);
        vn2 = (K.M10 * x.X) + b.Y;
        accepted = x.X >= FP::Zero && vn2 >= FP::Zero;
    }
    if (!accepted) {
        x = FPVector2(FP::Zero, (-cp2.NormalMass) * b.Y);
        vn1 = (K.M01 * x.Y) + b.X;
        accepted = x.Y >= FP::Zero && vn1 >= FP::Zero;
    }
    if (!accepted) {
        x = FPVector2::Zero;
        accepted = b.X >= FP::Zero && b.Y >= FP::Zero;
    }
    if (!accepted) return;

    const FPVector2 d = x - a;
    const FPVector2 P1 = MathUtils::MulRound(n, d.X);
    const FPVector2 P2 = MathUtils::MulRound(n, d.Y);
    // The two points' torques are summed before the product; rounded as in
    // PairVelocities::Apply, so that equal pushes at opposite arms cancel.
    v.vA = v.vA - MathUtils::MulRound(P1 + P2, vc.InvMassA);
    v.wA = v.wA - MathUtils::MulRound(MathUtils::CrossRound(cp1.Ra, P1) + MathUtils::CrossRound(cp2.Ra, P2), vc.InvIa);
    v.vB = v.vB + MathUtils::MulRound(P1 + P2, vc.InvMassB);
    v.wB = v.wB + MathUtils::MulRound(MathUtils::CrossRound(cp1.Rb, P1) + MathUtils::CrossRound(cp2.Rb, P2), vc.InvIb);
    cp1.NormalImpulse = x.X;
    cp2.NormalImpulse = x.Y;
}

} // namespace

ContactSolver::~ContactSolver() {
    if (PositionConstraints.data() != nullptr) {
        corelib::ArrayPool<ContactPositionConstraint>::Shared().Return(PositionConstraints, true);
    }
    if (VelocityConstraints.data() != nullptr) {
        corelib::ArrayPool<ContactVelocityConstraint>::Shared().Return(VelocityConstraints, true);
    }
}

void ContactSolver::Setup(const ContactSolverDef& def) {
    _contactCount = def.ContactCount;
    PositionConstraints = corelib::ArrayPool<ContactPositionConstraint>::Shared().Rent(_contactCount);
    VelocityConstraints = corelib::ArrayPool<ContactVelocityConstraint>::Shared().Rent(_contactCount);
    _positions = def.Positions;
    _velocities = def.Velocities;
    _contacts = def.Contacts;
    const bool warm = def.Step.WarmStarting;
    const FP dtRatio = def.Step.DtRatio;

    for (int i = 0; i < _contactCount; ++i) {
        // The island's contacts lie all over the heap: load those two ahead.
        if (i + 2 < _contactCount) _contacts[At(i + 2)]->PrefetchSolverLines();
        Contact* contact = _contacts[At(i)];
        Fixture* fixtureA = contact->FixtureA;
        Fixture* fixtureB = contact->FixtureB;
        const FP radiusA = fixtureA->Shape()->Radius;
        const FP radiusB = fixtureB->Shape()->Radius;
        Body* bodyA = fixtureA->Body();
        Body* bodyB = fixtureB->Body();
        Manifold& m = contact->Manifold;
        const int pointCount = m.PointCount;

        ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        vc.Friction = contact->Friction;
        vc.Restitution = contact->Restitution;
        vc.Threshold = contact->RestitutionThreshold;
        vc.TangentSpeed = contact->TangentSpeed;
        vc.IndexA = bodyA->IslandIndex;
        vc.IndexB = bodyB->IslandIndex;
        vc.InvMassA = bodyA->InvMass;
        vc.InvMassB = bodyB->InvMass;
        vc.InvIa = bodyA->InverseInertia;
        vc.InvIb = bodyB->InverseInertia;
        vc.ContactIndex = i;
        vc.PointCount = pointCount;

        ContactPositionConstraint& pc = PositionConstraints[At(i)];
        pc.IndexA = bodyA->IslandIndex;
        pc.IndexB = bodyB->IslandIndex;
        pc.InvMassA = bodyA->InvMass;
        pc.InvMassB = bodyB->InvMass;
        pc.LocalCenterA = bodyA->Sweep.LocalCenter;
        pc.LocalCenterB = bodyB->Sweep.LocalCenter;
        pc.InvIa = bodyA->InverseInertia;
        pc.InvIb = bodyB->InverseInertia;
        pc.LocalNormal = m.LocalNormal;
        pc.LocalPoint = m.LocalPoint;
        pc.PointCount = pointCount;
        pc.RadiusA = radiusA;
        pc.RadiusB = radiusB;
        pc.Type = m.Type;

        for (int j = 0; j < pointCount; ++j) {
            const ManifoldPoint& mp = m.Points[j];
            VelocityConstraintPoint& vcp = vc.Points[j];
            if (warm) {
                // Rounded: the ratio of two equal steps is raw 65535, and the
                // library's product took a raw unit off every positive impulse
                // each step while it left a negative one as it was.
                vcp.NormalImpulse = MathUtils::MulRound(dtRatio, mp.NormalImpulse);
                vcp.TangentImpulse = MathUtils::MulRound(dtRatio, mp.TangentImpulse);
            } else {
                vcp.NormalImpulse = FP::Zero;
                vcp.TangentImpulse = FP::Zero;
            }
            vcp.Ra = FPVector2::Zero;
            vcp.Rb = FPVector2::Zero;
            vcp.NormalMass = FP::Zero;
            vcp.TangentMass = FP::Zero;
            vcp.VelocityBias = FP::Zero;
            pc.LocalPoints[j] = mp.LocalPoint;
        }
    }
}

void ContactSolver::InitializeVelocityConstraints() {
    for (int i = 0; i < _contactCount; ++i) {
        ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        const ContactPositionConstraint& pc = PositionConstraints[At(i)];
        PrefetchRotations(i + 2);
        const FP mA = vc.InvMassA, mB = vc.InvMassB, iA = vc.InvIa, iB = vc.InvIb;
        const Manifold& m = _contacts[At(vc.ContactIndex)]->Manifold;

        const FPVector2 cA = _positions[At(vc.IndexA)].Center;
        const FP aA = _positions[At(vc.IndexA)].Angle;
        const FPVector2 vA = _velocities[At(vc.IndexA)].V;
        const FP wA = _velocities[At(vc.IndexA)].W;
        const FPVector2 cB = _positions[At(vc.IndexB)].Center;
        const FP aB = _positions[At(vc.IndexB)].Angle;
        const FPVector2 vB = _velocities[At(vc.IndexB)].V;
        const FP wB = _velocities[At(vc.IndexB)].W;

        Transform xfA, xfB;
        xfA.Rotation.Set(aA);
        xfB.Rotation.Set(aB);
        xfA.Position = cA - MathUtils::Mul(xfA.Rotation, pc.LocalCenterA);
        xfB.Position = cB - MathUtils::Mul(xfB.Rotation, pc.LocalCenterB);

        WorldManifold wm{};
        wm.Initialize(m, xfA, pc.RadiusA, xfB, pc.RadiusB);
        vc.Normal = wm.Normal;
        const FPVector2 n = vc.Normal;
        const FPVector2 t(n.Y, -n.X);

        for (int j = 0; j < vc.PointCount; ++j) {
            VelocityConstraintPoint& vcp = vc.Points[j];
            vcp.Ra = wm.Points[j] - cA;
            vcp.Rb = wm.Points[j] - cB;

            const FP rnA = MathUtils::Cross(vcp.Ra, n);
            const FP rnB = MathUtils::Cross(vcp.Rb, n);
            const FP kNormal = MathUtils::RowInverseMass(mA, mB, rnA, iA, rnA, rnB, iB, rnB);
            vcp.NormalMass = InverseOrZero(kNormal);

            const FP rtA = MathUtils::Cross(vcp.Ra, t);
            const FP rtB = MathUtils::Cross(vcp.Rb, t);
            const FP kTangent = MathUtils::RowInverseMass(mA, mB, rtA, iA, rtA, rtB, iB, rtB);
            vcp.TangentMass = InverseOrZero(kTangent);

            vcp.VelocityBias = FP::Zero;
            const FPVector2 dv = RelativeVelocity(vA, wA, vB, wB, vcp.Ra, vcp.Rb);
            const FP vRel = FPVector2::Dot(n, dv);
            if (vRel < -vc.Threshold) vcp.VelocityBias = (-vc.Restitution) * vRel;
        }

        if (vc.PointCount == 2) {
            const VelocityConstraintPoint& vcp1 = vc.Points[0];
            const VelocityConstraintPoint& vcp2 = vc.Points[1];
            const FP rn1A = MathUtils::Cross(vcp1.Ra, n);
            const FP rn1B = MathUtils::Cross(vcp1.Rb, n);
            const FP rn2A = MathUtils::Cross(vcp2.Ra, n);
            const FP rn2B = MathUtils::Cross(vcp2.Rb, n);
            FP k11 = MathUtils::RowInverseMass(mA, mB, rn1A, iA, rn1A, rn1B, iB, rn1B);
            FP k22 = MathUtils::RowInverseMass(mA, mB, rn2A, iA, rn2A, rn2B, iB, rn2B);
            FP k12 = MathUtils::RowInverseMass(mA, mB, rn1A, iA, rn2A, rn1B, iB, rn2B);
            BlockEntries(vc, rn1A, rn1B, rn2A, rn2B, k11, k12, k22);
            if (WellConditioned(k11, k12, k22)) {
                vc.K = FPMatrix2x2(k11, k12, k12, k22);
                vc.NormalMass = vc.K.Inverse();
            } else {
                vc.PointCount = 1;
            }
        }
    }
}

void ContactSolver::WarmStart() {
    for (int i = 0; i < _contactCount; ++i) {
        const ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        PairVelocities v = PairVelocities::Load(_velocities, vc);
        const FPVector2 n = vc.Normal;
        const FPVector2 t(n.Y, -n.X);
        for (int j = 0; j < vc.PointCount; ++j) {
            const VelocityConstraintPoint& vcp = vc.Points[j];
            const FPVector2 P = MathUtils::MulRound(t, vcp.TangentImpulse) + MathUtils::MulRound(n, vcp.NormalImpulse);
            v.Apply(vc, P, vcp.Ra, vcp.Rb);
        }
        v.Store(_velocities, vc);
    }
}

void ContactSolver::SolveVelocityConstraints() {
    for (int i = 0; i < _contactCount; ++i) {
        ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        PairVelocities v = PairVelocities::Load(_velocities, vc);
        // Friction first: its bound depends on the current normal impulse.
        // The points are named, not indexed: a touching constraint has one
        // or two, and the block solver takes the pair.
        if (vc.PointCount == 1) {
            SolveFriction(vc, vc.Points.Value0, v);
            SolveNormal(vc, vc.Points.Value0, v);
        } else if (vc.PointCount == 2) {
            SolveFriction(vc, vc.Points.Value0, v);
            SolveFriction(vc, vc.Points.Value1, v);
            SolveBlock(vc, v);
        } else {
            for (int j = 0; j < vc.PointCount; ++j) SolveFriction(vc, vc.Points[j], v);
            SolveBlock(vc, v);
        }
        v.Store(_velocities, vc);
    }
}

void ContactSolver::StoreImpulses() {
    for (int i = 0; i < _contactCount; ++i) {
        const ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        Manifold& m = _contacts[At(vc.ContactIndex)]->Manifold;
        if (vc.PointCount == 2 || vc.PointCount == 1) {
            for (int j = 0; j < vc.PointCount; ++j) {
                m.Points[j].NormalImpulse = vc.Points[j].NormalImpulse;
                m.Points[j].TangentImpulse = vc.Points[j].TangentImpulse;
            }
        }
    }
}

bool ContactSolver::SolvePositionConstraints() { return SolvePositions(false, -1, -1); }

bool ContactSolver::SolveTOIPositionConstraints(int toiIndexA, int toiIndexB) {
    return SolvePositions(true, toiIndexA, toiIndexB);
}

bool ContactSolver::SolvePositions(bool toi, int toiIndexA, int toiIndexB) {
    FP minSeparation = FP::Zero;
    const FP baumgarte = toi ? Settings::ToiBaumgarte : Settings::Baumgarte;

    for (int i = 0; i < _contactCount; ++i) {
        const ContactPositionConstraint& pc = PositionConstraints[At(i)];
        PrefetchRotations(i + 2);
        FP mA = pc.InvMassA, iA = pc.InvIa, mB = pc.InvMassB, iB = pc.InvIb;
        if (toi) {
            if (pc.IndexA != toiIndexA && pc.IndexA != toiIndexB) mA = iA = FP::Zero;
            if (pc.IndexB != toiIndexA && pc.IndexB != toiIndexB) mB = iB = FP::Zero;
        }
        FPVector2 cA = _positions[At(pc.IndexA)].Center;
        FP aA = _positions[At(pc.IndexA)].Angle;
        FPVector2 cB = _positions[At(pc.IndexB)].Center;
        FP aB = _positions[At(pc.IndexB)].Angle;

        // The transforms follow the positions; a point that moves nothing
        // leaves them as they are for the next point.
        Transform xfA, xfB;
        bool moved = true;
        for (int j = 0; j < pc.PointCount; ++j) {
            if (moved) {
                xfA.Rotation.Set(aA);
                xfB.Rotation.Set(aB);
                xfA.Position = cA - MathUtils::Mul(xfA.Rotation, pc.LocalCenterA);
                xfB.Position = cB - MathUtils::Mul(xfB.Rotation, pc.LocalCenterB);
            }

            PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const FPVector2 normal = psm.Normal;
            const FPVector2 point = psm.Point;
            const FP separation = psm.Separation;

            minSeparation = FPMath::Min(minSeparation, separation);
            const FP C = MathUtils::Clamp(baumgarte * (separation + Settings::LinearSlop),
                                          -Settings::MaxLinearCorrection, FP::Zero);
            // No correction or no impulse: every product below is 0 and
            // the positions stay exactly as they are.
            moved = false;
            if (C == FP::Zero) continue;
            const FPVector2 rA = point - cA;
            const FPVector2 rB = point - cB;
            const FP rnA = MathUtils::Cross(rA, normal);
            const FP rnB = MathUtils::Cross(rB, normal);
            const FP K = MathUtils::RowInverseMass(mA, mB, rnA, iA, rnA, rnB, iB, rnB);
            const FP impulse = K > FP::Zero ? (-C) / K : FP::Zero;
            if (impulse == FP::Zero) continue;
            // Rounded like the velocity impulses, for the same reason.
            const FPVector2 P = MathUtils::MulRound(normal, impulse);

            cA = cA - MathUtils::MulRound(P, mA);
            aA = aA - MathUtils::MulRound(MathUtils::CrossRound(rA, P), iA);
            cB = cB + MathUtils::MulRound(P, mB);
            aB = aB + MathUtils::MulRound(MathUtils::CrossRound(rB, P), iB);
            moved = true;
        }
        _positions[At(pc.IndexA)] = Position{cA, aA};
        _positions[At(pc.IndexB)] = Position{cB, aB};
    }

    // The factors −3 and −1.5 are converted at run time: raw −981 and −491.
    const FP factor = toi ? FP::FromRaw(-98304) : FP::FromRaw(-196608);
    return minSeparation >= Settings::LinearSlop * factor;
}

void ContactSolver::Reset() {
    if (PositionConstraints.data() == nullptr || VelocityConstraints.data() == nullptr) {
        throw corelib::InvalidOperationException("The contact solver holds no constraints.");
    }
    ClearRecords(PositionConstraints, _contactCount);
    ClearRecords(VelocityConstraints, _contactCount);
    corelib::ArrayPool<ContactPositionConstraint>::Shared().Return(PositionConstraints, false);
    PositionConstraints = {};
    corelib::ArrayPool<ContactVelocityConstraint>::Shared().Return(VelocityConstraints, false);
    VelocityConstraints = {};
    _contactCount = 0;
    _contacts = {};
    _positions = {};
    _velocities = {};
}

} // namespace physics
