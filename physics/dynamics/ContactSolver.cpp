#include "physics/dynamics/ContactSolver.h"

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

// The rows of ordinary constraints sum their raw products (raw units squared,
// wrapping as the products do) and round each sum once: down where each
// product was rounded down, to the nearest (halves up) where each was rounded
// to the nearest. The same formulas as above with fewer roundings, which were
// most of the velocity iterations' instructions. The velocity clamps and the
// bounds on masses and features keep the sums far inside 64 bits, as the
// products; the checked build sums in 128 bits and stops at a sum that
// leaves 64. Constraints with a heavy or large body keep their rounded
// products.
namespace rows {
#ifdef VIREO_CHECKED_ARITHMETIC
using Sum = fixedpoint::detail::Int128;
inline Sum Scaled(FP a) { return Sum{a.RawValue} * FP::OneRaw; }
inline std::int64_t Raw(Sum sum) { return fixedpoint::detail::NarrowRaw(sum); }
#else
using Sum = std::uint64_t;
inline Sum Scaled(FP a) { return static_cast<Sum>(MathUtils::Unrounded(a)); }
inline std::int64_t Raw(Sum sum) { return static_cast<std::int64_t>(sum); }
#endif
inline FP Floor(Sum sum) { return FP::FromRaw(Raw(sum) >> FP::FractionalBits); }
inline FP Round(Sum sum) {
    return FP::FromRaw(static_cast<std::int64_t>(static_cast<std::uint64_t>(Raw(sum)) + 32768u) >> FP::FractionalBits);
}
inline Sum Product(FP a, FP b) { return static_cast<Sum>(MathUtils::UnroundedProduct(a, b)); }

// vB + wB × rb − vA − wA × ra, each component one sum.
inline FPVector2 RelativeVelocity(const FPVector2& vA, FP wA, const FPVector2& vB, FP wB, const FPVector2& ra,
                                  const FPVector2& rb) {
    return {Floor(Scaled(vB.X - vA.X) - Product(wB, rb.Y) + Product(wA, ra.Y)),
            Floor(Scaled(vB.Y - vA.Y) + Product(wB, rb.X) - Product(wA, ra.X))};
}
// Dot(a, b) unrounded.
inline Sum Dot(const FPVector2& a, const FPVector2& b) { return Product(a.X, b.X) + Product(a.Y, b.Y); }
} // namespace rows

FP InverseOrZero(FP k) { return k > FP::Zero ? FP::One / k : FP::Zero; }

using fixedpoint::detail::Int128;

// Cross(a, b) unrounded, in raw units squared, without a wrap.
Int128 ExactCross(const FPVector2& a, const FPVector2& b) {
    return Int128{a.X.RawValue} * b.Y.RawValue - Int128{a.Y.RawValue} * b.X.RawValue;
}

// A row's inverse mass mA + mB + (a1·iA)·a2 + (b1·iB)·b2 from the fine
// inverses, in units of 2^-48: a heavy body's is a few raw units, and its
// rounded products left out anything from a third to all of it.
Int128 FineRowInverseMass(const FineContactConstraint& f, FP a1, FP a2, FP b1, FP b2) {
    return f.InvMassA.Fine48() + f.InvMassB.Fine48() + f.InvIa.Fine48(a1, a2) + f.InvIb.Fine48(b1, b2);
}

// 1/k raw for k in units of 2^-48, truncated as the library's quotient.
FP InverseOrZero48(Int128 k) {
    return k > 0 ? FP::FromRaw(fixedpoint::detail::NarrowRaw((Int128{1} << 64) / k)) : FP::Zero;
}

// k·a for k in units of 2^-48, rounded down as the library's product.
FP Times48(Int128 k, FP a) { return FP::FromRaw(fixedpoint::detail::NarrowRaw((k * a.RawValue) >> 48)); }

// An effective mass times a velocity, rounded down and to the nearest: the
// library's 64-bit products for ordinary bodies, and from 128 bits for heavy
// ones, whose momenta reach 2^31 kg units/s.
FP MassTimes(const ContactVelocityConstraint&, FP m, FP v) { return m * v; }
FP MassTimes(const FineContactConstraint&, FP m, FP v) {
    return FP::FromRaw(fixedpoint::detail::NarrowRaw((Int128{m.RawValue} * v.RawValue) >> FP::FractionalBits));
}
// The impulse λ along a unit direction, each component to the nearest.
FPVector2 Along(const ContactVelocityConstraint&, const FPVector2& direction, FP lambda) {
    return MathUtils::MulRound(direction, lambda);
}
// a·b from 128 bits to the nearest raw unit.
FP RoundWide(FP a, FP b) {
    return FP::FromRaw(fixedpoint::detail::NarrowRaw(
        fixedpoint::detail::RoundShift(Int128{a.RawValue} * b.RawValue, FP::FractionalBits)));
}
FPVector2 Along(const FineContactConstraint&, const FPVector2& direction, FP lambda) {
    return {RoundWide(direction.X, lambda), RoundWide(direction.Y, lambda)};
}
FP MassTimesRound(const ContactVelocityConstraint&, FP m, FP v) { return MathUtils::MulRound(m, v); }
FP MassTimesRound(const FineContactConstraint&, FP m, FP v) { return RoundWide(m, v); }

// The rotations of a constraint's bodies are table reads at angles spread
// over the whole table: the loops fetch those of a constraint ahead.
[[gnu::always_inline]] inline void PrefetchRotations(std::span<const ContactPositionConstraint> constraints,
                                                    int count, std::span<const Position> positions, int index) {
    if (index >= count) return;
    const ContactPositionConstraint& pc = constraints[At(index)];
    FPMath::PrefetchSinCos(positions[At(pc.IndexA)].Angle);
    FPMath::PrefetchSinCos(positions[At(pc.IndexB)].Angle);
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

// The block of a constraint with a heavy or large body, from the fine
// inverses: entries and their inverse to the full precision of 128 bits.
// Entries of 2^14 units or more (a partner lighter than a gram) keep the
// raw matrix and its path.
void InitializeFineBlock(ContactVelocityConstraint& vc, FineContactConstraint& f, FP rn1A, FP rn1B, FP rn2A,
                         FP rn2B);

// The normal and tangent masses and the block of a constraint with a heavy
// or large body, from its fine inverses, once its arms are set.
[[gnu::noinline]] void InitializeFineMasses(ContactVelocityConstraint& vc, FineContactConstraint& f) {
    const FPVector2 n = vc.Normal;
    const FPVector2 t(n.Y, -n.X);
    FP rn[2][2]{};  // [point][body]
    for (int j = 0; j < vc.PointCount; ++j) {
        VelocityConstraintPoint& vcp = vc.Points[j];
        const FP rnA = MathUtils::Cross(vcp.Ra, n);
        const FP rnB = MathUtils::Cross(vcp.Rb, n);
        vcp.NormalMass = InverseOrZero48(FineRowInverseMass(f, rnA, rnA, rnB, rnB));
        const FP rtA = MathUtils::Cross(vcp.Ra, t);
        const FP rtB = MathUtils::Cross(vcp.Rb, t);
        vcp.TangentMass = InverseOrZero48(FineRowInverseMass(f, rtA, rtA, rtB, rtB));
        rn[j][0] = rnA;
        rn[j][1] = rnB;
    }
    f.FineBlock = false;
    if (vc.PointCount == 2) InitializeFineBlock(vc, f, rn[0][0], rn[0][1], rn[1][0], rn[1][1]);
}

void InitializeFineBlock(ContactVelocityConstraint& vc, FineContactConstraint& f, FP rn1A, FP rn1B, FP rn2A,
                         FP rn2B) {
    using fixedpoint::detail::FloorQuotient;
    using fixedpoint::detail::NarrowRaw;
    const Int128 k11 = FineRowInverseMass(f, rn1A, rn1A, rn1B, rn1B);
    const Int128 k22 = FineRowInverseMass(f, rn2A, rn2A, rn2B, rn2B);
    const Int128 k12 = FineRowInverseMass(f, rn1A, rn2A, rn1B, rn2B);
    f.K11 = k11;
    f.K12 = k12;
    f.K22 = k22;
    const auto raw = [](Int128 k) { return FP::FromRaw(NarrowRaw(fixedpoint::detail::RoundShift(k, 32))); };
    vc.K = FPMatrix2x2(raw(k11), raw(k12), raw(k12), raw(k22));
    const Int128 limit = Int128{1} << 62;
    f.FineBlock = k11 < limit && k22 < limit && k12 < limit && k12 > -limit;
    if (!f.FineBlock) {
        if (WellConditioned(vc.K.M00, vc.K.M01, vc.K.M11)) {
            vc.NormalMass = vc.K.Inverse();
        } else {
            vc.PointCount = 1;
        }
        return;
    }
    const Int128 det = k11 * k22 - k12 * k12;
    if (k11 * k11 / 1000 >= det) {
        vc.PointCount = 1;
        return;
    }
    // K's inverse, raw: k·2^64 / det for entries k in units of 2^-48.
    const auto over = [det](Int128 k) { return FP::FromRaw(FloorQuotient(k * (Int128{1} << 64), det)); };
    vc.NormalMass = FPMatrix2x2(over(k22), over(-k12), over(-k12), over(k11));
}

// The turn of the torque r × P (unrounded) times an inverse inertia, rounded
// once. The torque of a body that does not turn (a ground, whose arm may be
// tens of thousands of units) may wrap and is multiplied by 0: the checked
// build skips it instead of stopping there.
constexpr bool kCheckedArithmetic =
#ifdef VIREO_CHECKED_ARITHMETIC
    true;
#else
    false;
#endif
[[gnu::always_inline]] inline FP TurnBy(FP invI, const FPVector2& r, const FPVector2& P) {
    if (kCheckedArithmetic && invI == FP::Zero) return FP::Zero;
    return MathUtils::ScaleRound(MathUtils::UnroundedCross(r, P), invI);
}
[[gnu::always_inline]] inline FP TurnBy(FP invI, const FPVector2& r1, const FPVector2& P1, const FPVector2& r2,
                                        const FPVector2& P2) {
    if (kCheckedArithmetic && invI == FP::Zero) return FP::Zero;
    return MathUtils::ScaleRound(MathUtils::UnroundedCross(r1, P1, r2, P2), invI);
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
    // inertia, and the friction and normal rows do not remove it again. The
    // torque is not rounded before it is scaled: rounded, it moved a light
    // body's angular velocity in whole steps of its inverse inertia.
    void Apply(const ContactVelocityConstraint& vc, const FPVector2& P, const FPVector2& ra, const FPVector2& rb) {
        vA = vA - MathUtils::MulRound(P, vc.InvMassA);
        wA = wA - TurnBy(vc.InvIa, ra, P);
        vB = vB + MathUtils::MulRound(P, vc.InvMassB);
        wB = wB + TurnBy(vc.InvIb, rb, P);
    }
    // The same with the fine inverses, and the torques exact in 128 bits:
    // a heavy body's impulse on a long arm leaves 64.
    void Apply(const FineContactConstraint& f, const FPVector2& P, const FPVector2& ra, const FPVector2& rb) {
        vA = vA - f.InvMassA.Times(P);
        wA = wA - f.InvIa.TimesTorque(ExactCross(ra, P));
        vB = vB + f.InvMassB.Times(P);
        wB = wB + f.InvIb.TimesTorque(ExactCross(rb, P));
    }
    // The block's two impulses at once; their torques are summed unrounded
    // before the product, so that equal pushes at opposite arms cancel.
    void Apply(const ContactVelocityConstraint& vc, const FPVector2& P1, const FPVector2& P2,
               const VelocityConstraintPoint& cp1, const VelocityConstraintPoint& cp2) {
        vA = vA - MathUtils::MulRound(P1 + P2, vc.InvMassA);
        wA = wA - TurnBy(vc.InvIa, cp1.Ra, P1, cp2.Ra, P2);
        vB = vB + MathUtils::MulRound(P1 + P2, vc.InvMassB);
        wB = wB + TurnBy(vc.InvIb, cp1.Rb, P1, cp2.Rb, P2);
    }
    void Apply(const FineContactConstraint& f, const FPVector2& P1, const FPVector2& P2,
               const VelocityConstraintPoint& cp1, const VelocityConstraintPoint& cp2) {
        vA = vA - f.InvMassA.Times(P1 + P2);
        wA = wA - f.InvIa.TimesTorque(ExactCross(cp1.Ra, P1) + ExactCross(cp2.Ra, P2));
        vB = vB + f.InvMassB.Times(P1 + P2);
        wB = wB + f.InvIb.TimesTorque(ExactCross(cp1.Rb, P1) + ExactCross(cp2.Rb, P2));
    }
    FPVector2 Relative(const FineContactConstraint&, const FPVector2& ra, const FPVector2& rb) const {
        return RelativeVelocity(vA, wA, vB, wB, ra, rb);
    }
    FPVector2 Relative(const ContactVelocityConstraint&, const FPVector2& ra, const FPVector2& rb) const {
        return rows::RelativeVelocity(vA, wA, vB, wB, ra, rb);
    }
};

// Whether a row belongs to an ordinary constraint (see rows).
template <typename Inverses>
constexpr bool kOrdinary = std::is_same_v<Inverses, ContactVelocityConstraint>;

// One point's friction row. The rows are inlined into the loop so that the
// pair's velocities stay in registers across them.
template <typename Inverses>
[[gnu::always_inline]] inline void SolveFriction(const ContactVelocityConstraint& vc, const Inverses& inverses,
                                                 VelocityConstraintPoint& vcp, PairVelocities& v) {
    const FPVector2 t(vc.Normal.Y, -vc.Normal.X);
    const FPVector2 dv = v.Relative(inverses, vcp.Ra, vcp.Rb);
    // Rounded: with the library's product every step's friction impulse
    // came out up to a raw unit toward -t, and a column of boxes slid
    // and leaned steadily toward -x.
    FP speed;
    if constexpr (kOrdinary<Inverses>) {
        speed = rows::Round(rows::Scaled(vc.TangentSpeed) - rows::Dot(dv, t));
    } else {
        speed = vc.TangentSpeed - MathUtils::MulRound(dv.X, t.X) - MathUtils::MulRound(dv.Y, t.Y);
    }
    FP lambda = MassTimesRound(inverses, vcp.TangentMass, speed);
    // Rounded: a light body's normal impulse is a few hundred raw units,
    // and a bound always rounded down made its friction weaker than Coulomb's.
    // From 128 bits: a large friction times a heavy body's impulse leaves 64.
    const FP maxFriction = MathUtils::MulRoundWide(vc.Friction, vcp.NormalImpulse);
    const FP newImpulse = MathUtils::Clamp(vcp.TangentImpulse + lambda, -maxFriction, maxFriction);
    lambda = newImpulse - vcp.TangentImpulse;
    vcp.TangentImpulse = newImpulse;
    v.Apply(inverses, Along(inverses, t, lambda), vcp.Ra, vcp.Rb);
}

// The normal row of a one-point constraint.
template <typename Inverses>
[[gnu::always_inline]] inline void SolveNormal(const ContactVelocityConstraint& vc, const Inverses& inverses,
                                               VelocityConstraintPoint& vcp, PairVelocities& v) {
    const FPVector2 dv = v.Relative(inverses, vcp.Ra, vcp.Rb);
    FP vn;
    if constexpr (kOrdinary<Inverses>) {
        vn = rows::Floor(rows::Dot(dv, vc.Normal));
    } else {
        vn = FPVector2::Dot(dv, vc.Normal);
    }
    FP lambda = MassTimes(inverses, -vcp.NormalMass, vn - vcp.VelocityBias);
    const FP newImpulse = FPMath::Max(vcp.NormalImpulse + lambda, FP::Zero);
    lambda = newImpulse - vcp.NormalImpulse;
    vcp.NormalImpulse = newImpulse;
    v.Apply(inverses, Along(inverses, vc.Normal, lambda), vcp.Ra, vcp.Rb);
}

// The block's K·x, row by row, and the speed K·x + b of the point that does
// not push where the other alone does: from the raw entries, from the fine
// ones of heavy or large bodies, or (Summed, for an ordinary constraint) each
// row's sum rounded once.
struct BlockProducts {
    const FPMatrix2x2& K;
    FP Row0(const FPVector2& x) const { return (K.M00 * x.X) + (K.M01 * x.Y); }
    FP Row1(const FPVector2& x) const { return (K.M10 * x.X) + (K.M11 * x.Y); }
    FP Speed1(FP x0, FP b1) const { return K.M10 * x0 + b1; }
    FP Speed0(FP x1, FP b0) const { return K.M01 * x1 + b0; }
};
struct FineBlockProducts {
    const FineContactConstraint& f;
    FP Row0(const FPVector2& x) const { return Times48(f.K11, x.X) + Times48(f.K12, x.Y); }
    FP Row1(const FPVector2& x) const { return Times48(f.K12, x.X) + Times48(f.K22, x.Y); }
    FP Speed1(FP x0, FP b1) const { return Times48(f.K12, x0) + b1; }
    FP Speed0(FP x1, FP b0) const { return Times48(f.K12, x1) + b0; }
};
struct SummedBlockProducts {
    const FPMatrix2x2& K;
    rows::Sum Row0(const FPVector2& x) const { return rows::Product(K.M00, x.X) + rows::Product(K.M01, x.Y); }
    rows::Sum Row1(const FPVector2& x) const { return rows::Product(K.M10, x.X) + rows::Product(K.M11, x.Y); }
    FP Speed1(FP x0, FP b1) const { return rows::Floor(rows::Product(K.M10, x0) + rows::Scaled(b1)); }
    FP Speed0(FP x1, FP b0) const { return rows::Floor(rows::Product(K.M01, x1) + rows::Scaled(b0)); }
};

// Two-point normal constraint: finds the first of the four cases (both, only
// the first, only the second, neither point pushing) whose solution is
// admissible and applies it; with none, nothing changes this iteration.
template <typename Inverses, typename Products>
[[gnu::always_inline]] inline void SolveBlock(ContactVelocityConstraint& vc, const Inverses& inverses,
                                              const Products& K, PairVelocities& v) {
    VelocityConstraintPoint& cp1 = vc.Points.Value0;
    VelocityConstraintPoint& cp2 = vc.Points.Value1;
    const FPVector2 n = vc.Normal;
    const FPVector2 a(cp1.NormalImpulse, cp2.NormalImpulse);
    const FPVector2 dv1 = v.Relative(inverses, cp1.Ra, cp1.Rb);
    const FPVector2 dv2 = v.Relative(inverses, cp2.Ra, cp2.Rb);
    const FPMatrix2x2& NM = vc.NormalMass;
    const auto times = [&inverses](FP m, FP velocity) { return MassTimes(inverses, m, velocity); };
    // b = vn − bias − K·a, and the unclamped solution x = −NM·b.
    FPVector2 b, x;
    if constexpr (kOrdinary<Inverses>) {
        using rows::Product;
        b = FPVector2(rows::Floor(rows::Dot(dv1, n) - rows::Scaled(cp1.VelocityBias) - K.Row0(a)),
                      rows::Floor(rows::Dot(dv2, n) - rows::Scaled(cp2.VelocityBias) - K.Row1(a)));
        x = FPVector2(-rows::Floor(Product(NM.M00, b.X) + Product(NM.M01, b.Y)),
                      -rows::Floor(Product(NM.M10, b.X) + Product(NM.M11, b.Y)));
    } else {
        b = FPVector2(FPVector2::Dot(dv1, n) - cp1.VelocityBias - K.Row0(a),
                      FPVector2::Dot(dv2, n) - cp2.VelocityBias - K.Row1(a));
        x = FPVector2(-(times(NM.M00, b.X) + times(NM.M01, b.Y)), -(times(NM.M10, b.X) + times(NM.M11, b.Y)));
    }
    bool accepted = x.X >= FP::Zero && x.Y >= FP::Zero;
    if (!accepted) {
        x = FPVector2(times(-cp1.NormalMass, b.X), FP::Zero);
        const FP vn2 = K.Speed1(x.X, b.Y);
        accepted = x.X >= FP::Zero && vn2 >= FP::Zero;
    }
    if (!accepted) {
        x = FPVector2(FP::Zero, times(-cp2.NormalMass, b.Y));
        const FP vn1 = K.Speed0(x.Y, b.X);
        accepted = x.Y >= FP::Zero && vn1 >= FP::Zero;
    }
    if (!accepted) {
        x = FPVector2::Zero;
        accepted = b.X >= FP::Zero && b.Y >= FP::Zero;
    }
    if (!accepted) return;

    const FPVector2 d = x - a;
    v.Apply(inverses, Along(inverses, n, d.X), Along(inverses, n, d.Y), cp1, cp2);
    cp1.NormalImpulse = x.X;
    cp2.NormalImpulse = x.Y;
}

// One velocity iteration of a constraint with a heavy or large body, with
// its fine inverses; out of line, so that the loop over ordinary
// constraints keeps its registers.
[[gnu::noinline]] void SolveFineConstraint(ContactVelocityConstraint& vc, const FineContactConstraint& f,
                                           std::span<Velocity> velocities) {
    PairVelocities v = PairVelocities::Load(velocities, vc);
    for (int j = 0; j < vc.PointCount; ++j) SolveFriction(vc, f, vc.Points[j], v);
    if (vc.PointCount == 1) {
        SolveNormal(vc, f, vc.Points.Value0, v);
    } else if (f.FineBlock) {
        SolveBlock(vc, f, FineBlockProducts{f}, v);
    } else {
        SolveBlock(vc, f, BlockProducts{vc.K}, v);
    }
    v.Store(velocities, vc);
}

// One velocity iteration over the constraints, in order (each sees the
// velocities the ones before it left). Only with AnyFine may a constraint
// have a heavy or large body, which takes its own path: islands without one
// test nothing.
template <bool AnyFine>
void SolveVelocities(std::span<ContactVelocityConstraint> constraints, int count,
                     std::span<const FineContactConstraint> fine, std::span<Velocity> velocities) {
    for (int i = 0; i < count; ++i) {
        ContactVelocityConstraint& vc = constraints[At(i)];
        if constexpr (AnyFine) {
            if (vc.Fine) {
                SolveFineConstraint(vc, fine[At(i)], velocities);
                continue;
            }
        }
        PairVelocities v = PairVelocities::Load(velocities, vc);
        // Friction first: its bound depends on the current normal impulse.
        // The points are named, not indexed: a touching constraint has one
        // or two, and the block solver takes the pair.
        if (vc.PointCount == 1) {
            SolveFriction(vc, vc, vc.Points.Value0, v);
            SolveNormal(vc, vc, vc.Points.Value0, v);
        } else if (vc.PointCount == 2) {
            SolveFriction(vc, vc, vc.Points.Value0, v);
            SolveFriction(vc, vc, vc.Points.Value1, v);
            SolveBlock(vc, vc, SummedBlockProducts{vc.K}, v);
        } else {
            for (int j = 0; j < vc.PointCount; ++j) SolveFriction(vc, vc, vc.Points[j], v);
            SolveBlock(vc, vc, SummedBlockProducts{vc.K}, v);
        }
        v.Store(velocities, vc);
    }
}

// The warm start of a constraint with a heavy or large body.
[[gnu::noinline]] void WarmStartFine(const ContactVelocityConstraint& vc, const FineContactConstraint& f,
                                     std::span<Velocity> velocities) {
    PairVelocities v = PairVelocities::Load(velocities, vc);
    const FPVector2 n = vc.Normal;
    const FPVector2 t(n.Y, -n.X);
    for (int j = 0; j < vc.PointCount; ++j) {
        const VelocityConstraintPoint& vcp = vc.Points[j];
        v.Apply(f, Along(f, t, vcp.TangentImpulse) + Along(f, n, vcp.NormalImpulse), vcp.Ra, vcp.Rb);
    }
    v.Store(velocities, vc);
}

// One point's position correction: the impulse λ = −C/K along the normal,
// C = baumgarte·depth clamped at −MaxLinearCorrection, formed from the
// unrounded product and kept with 48 fraction bits; each body's move λ·n·m
// and turn λ·(r × n)·i is rounded once. With the library's products C was at
// least a raw unit for any overlap past the slop, and the impulse a whole
// number of raw units that a light body magnifies by its inverse mass and
// inertia: a box of the pile turned in steps of about 15 raw units, and
// resting bodies never stopped moving.
class Correction {
    using Int128 = fixedpoint::detail::Int128;
    using UInt128 = fixedpoint::detail::UInt128;

public:
    // depth < 0 (the overlap past the slop), K > 0.
    Correction(FP baumgarte, FP depth, FP K) {
        const Int128 limit = Int128{Settings::MaxLinearCorrection.RawValue} << FP::FractionalBits;
        const Int128 C = Int128{baumgarte.RawValue} * depth.RawValue;  // raw units squared
        const auto negC = static_cast<std::int64_t>(C < -limit ? limit : -C);  // below 2^30
        // (−C/K)·2^48 with C in units of 2^-32 and K of 2^-16, to the nearest.
        _impulse = ((negC << 32) + K.RawValue / 2) / K.RawValue;
    }
    FPVector2 Move(const FPVector2& n, FP invMass) const {
        return {Round(Int128{Wrapped(n.X, invMass)} * _impulse, 64),
                Round(Int128{Wrapped(n.Y, invMass)} * _impulse, 64)};
    }
    FP Turn(const FPVector2& r, const FPVector2& n, FP invI) const {
        const auto torque = static_cast<UInt128>(Int128{MathUtils::UnroundedCross(r, n)} * invI.RawValue);
        return Round(static_cast<Int128>(torque * static_cast<UInt128>(Int128{_impulse})), 80);
    }

private:
    std::int64_t _impulse;  // units of 2^-48

    // The raw product, wrapping (far beyond any game-sized value).
    static std::int64_t Wrapped(FP a, FP b) { return fixedpoint::detail::WrapMul(a.RawValue, b.RawValue); }
    // v over 2^shift to the nearest raw unit, halves away from zero (the sum
    // wraps like the products).
    static FP Round(Int128 v, unsigned shift) {
        const auto half = static_cast<UInt128>((Int128{1} << (shift - 1)) + (v >> 127));
        return FP::FromRaw(static_cast<std::int64_t>(static_cast<Int128>(static_cast<UInt128>(v) + half) >> shift));
    }
};

// The same correction with the fine inverses of heavy or large bodies: K in
// units of 2^-48, and the impulse, which for them may pass 2^15 units, kept
// in 128 bits.
class FineCorrection {
public:
    // depth < 0, K > 0 (units of 2^-48).
    FineCorrection(FP baumgarte, FP depth, Int128 K) {
        const Int128 limit = Int128{Settings::MaxLinearCorrection.RawValue} << FP::FractionalBits;
        const Int128 C = Int128{baumgarte.RawValue} * depth.RawValue;
        const Int128 negC = C < -limit ? limit : -C;
        // (−C/K)·2^48 with C in units of 2^-32, to the nearest.
        _impulse = ((negC << 64) + K / 2) / K;
    }
    FPVector2 Move(const FPVector2& n, const FineInverse& invMass) const {
        return {Move(n.X, invMass), Move(n.Y, invMass)};
    }
    FP Turn(const FPVector2& r, const FPVector2& n, const FineInverse& invI) const {
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(fixedpoint::detail::RoundMulShift(
            ExactCross(r, n) * invI.Value, _impulse, 80 + static_cast<unsigned>(invI.Shift))));
    }

private:
    Int128 _impulse;  // units of 2^-48

    FP Move(FP n, const FineInverse& invMass) const {
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(fixedpoint::detail::RoundMulShift(
            Int128{n.RawValue} * invMass.Value, _impulse, 64 + static_cast<unsigned>(invMass.Shift))));
    }
};

// One point's moves and turns.
struct PointCorrection {
    FPVector2 MoveA;
    FP TurnA;
    FPVector2 MoveB;
    FP TurnB;
};

// The corrections of a constraint's points from its raw inverses, and from
// the fine ones of heavy or large bodies; false without an effective mass.
struct OrdinaryCorrector {
    static constexpr bool Fine = false;
    FP mA, iA, mB, iB, baumgarte;
    bool operator()(FP depth, const FPVector2& normal, const FPVector2& rA, const FPVector2& rB,
                    PointCorrection& out) const {
        const FP rnA = MathUtils::Cross(rA, normal);
        const FP rnB = MathUtils::Cross(rB, normal);
        const FP K = MathUtils::RowInverseMass(mA, mB, rnA, iA, rnA, rnB, iB, rnB);
        if (K <= FP::Zero) return false;
        const Correction correction(baumgarte, depth, K);
        out = {correction.Move(normal, mA), correction.Turn(rA, normal, iA), correction.Move(normal, mB),
               correction.Turn(rB, normal, iB)};
        return true;
    }
};
struct FineCorrector {
    static constexpr bool Fine = true;
    FineContactConstraint f;
    FP baumgarte;
    bool operator()(FP depth, const FPVector2& normal, const FPVector2& rA, const FPVector2& rB,
                    PointCorrection& out) const {
        const FP rnA = MathUtils::Cross(rA, normal);
        const FP rnB = MathUtils::Cross(rB, normal);
        const Int128 K = FineRowInverseMass(f, rnA, rnA, rnB, rnB);
        if (K <= 0) return false;
        const FineCorrection correction(baumgarte, depth, K);
        out = {correction.Move(normal, f.InvMassA), correction.Turn(rA, normal, f.InvIa),
               correction.Move(normal, f.InvMassB), correction.Turn(rB, normal, f.InvIb)};
        return true;
    }
};

// Corrects the points of one constraint in turn and returns the smallest
// separation seen, starting from minSeparation.
template <typename Corrector>
[[gnu::always_inline]] inline FP CorrectPoints(const ContactPositionConstraint& pc, const Corrector& corrector,
                                               std::span<Position> positions, FP minSeparation) {
    FPVector2 cA = positions[At(pc.IndexA)].Center;
    FP aA = positions[At(pc.IndexA)].Angle;
    FPVector2 cB = positions[At(pc.IndexB)].Center;
    FP aB = positions[At(pc.IndexB)].Angle;

    // The transforms follow the positions; a point that moves nothing
    // leaves them as they are for the next point.
    Transform xfA, xfB;
    bool moved = true;
    for (int j = 0; j < pc.PointCount; ++j) {
        if (moved) {
            xfA.Rotation.Set(aA);
            xfB.Rotation.Set(aB);
            if constexpr (Corrector::Fine) {
                xfA.Position = cA - MathUtils::Mul(xfA.Rotation, pc.LocalCenterA);
                xfB.Position = cB - MathUtils::Mul(xfB.Rotation, pc.LocalCenterB);
            } else {
                xfA.Position = cA - MathUtils::MulOnce(xfA.Rotation, pc.LocalCenterA);
                xfB.Position = cB - MathUtils::MulOnce(xfB.Rotation, pc.LocalCenterB);
            }
        }

        PositionSolverManifold psm;
        if constexpr (Corrector::Fine) {
            psm.InitializeFine(pc, xfA, xfB, j);
        } else {
            psm.Initialize(pc, xfA, xfB, j);
        }
        const FPVector2 normal = psm.Normal;
        const FPVector2 point = psm.Point;
        const FP separation = psm.Separation;

        minSeparation = FPMath::Min(minSeparation, separation);
        // Nothing to correct, or no effective mass: the positions stay
        // exactly as they are.
        moved = false;
        const FP depth = separation + Settings::LinearSlop;
        if (depth >= FP::Zero) continue;
        PointCorrection c;
        if (!corrector(depth, normal, point - cA, point - cB, c)) continue;
        cA = cA - c.MoveA;
        aA = aA - c.TurnA;
        cB = cB + c.MoveB;
        aB = aB + c.TurnB;
        moved = c.MoveA != FPVector2::Zero || c.TurnA != FP::Zero || c.MoveB != FPVector2::Zero || c.TurnB != FP::Zero;
    }
    positions[At(pc.IndexA)] = Position{cA, aA};
    positions[At(pc.IndexB)] = Position{cB, aB};
    return minSeparation;
}

// The same for a constraint with a heavy or large body, out of line.
[[gnu::noinline]] FP CorrectFinePoints(const ContactPositionConstraint& pc, const FineCorrector& corrector,
                                       std::span<Position> positions, FP minSeparation) {
    return CorrectPoints(pc, corrector, positions, minSeparation);
}

// One position iteration over the constraints; returns the smallest
// separation seen. In a time-of-impact correction only the two bodies of the
// impact move. AnyFine as for the velocity iterations.
template <bool AnyFine>
FP CorrectPositions(std::span<const ContactPositionConstraint> constraints, int count,
                    std::span<const FineContactConstraint> fine, std::span<Position> positions, bool toi,
                    int toiIndexA, int toiIndexB) {
    FP minSeparation = FP::Zero;
    const FP baumgarte = toi ? Settings::ToiBaumgarte : Settings::Baumgarte;
    for (int i = 0; i < count; ++i) {
        const ContactPositionConstraint& pc = constraints[At(i)];
        PrefetchRotations(constraints, count, positions, i + 2);
        const bool movesA = !toi || pc.IndexA == toiIndexA || pc.IndexA == toiIndexB;
        const bool movesB = !toi || pc.IndexB == toiIndexA || pc.IndexB == toiIndexB;
        if constexpr (AnyFine) {
            if (pc.Fine) {
                FineContactConstraint f = fine[At(i)];
                if (!movesA) f.InvMassA = f.InvIa = FineInverse{};
                if (!movesB) f.InvMassB = f.InvIb = FineInverse{};
                minSeparation = CorrectFinePoints(pc, FineCorrector{f, baumgarte}, positions, minSeparation);
                continue;
            }
        }
        OrdinaryCorrector corrector{pc.InvMassA, pc.InvIa, pc.InvMassB, pc.InvIb, baumgarte};
        if (!movesA) corrector.mA = corrector.iA = FP::Zero;
        if (!movesB) corrector.mB = corrector.iB = FP::Zero;
        minSeparation = CorrectPoints(pc, corrector, positions, minSeparation);
    }
    return minSeparation;
}

// A dynamic body whose inverse mass or inertia keeps fewer than 8 bits. Only
// a dynamic body with mass has an inverse mass, of at least a raw unit, and
// only one that turns has an inertia.
bool Coarse(const Body& b) {
    const std::int64_t m = b.InvMass.RawValue;
    return (m > 0 && m < 256) || (m != 0 && b.InverseInertia.RawValue < 256 && b.CentralInertia() > FP::Zero);
}

FineInverse FineInverseInertia(const Body& b) {
    return FineInverse::Of(b.IsFixedRotation() ? FP::Zero : b.CentralInertia(), b.InverseInertia);
}

} // namespace

ContactSolver::~ContactSolver() {
    if (PositionConstraints.data() != nullptr) {
        corelib::ArrayPool<ContactPositionConstraint>::Shared().Return(PositionConstraints, true);
    }
    if (VelocityConstraints.data() != nullptr) {
        corelib::ArrayPool<ContactVelocityConstraint>::Shared().Return(VelocityConstraints, true);
    }
    if (_fine.data() != nullptr) corelib::ArrayPool<FineContactConstraint>::Shared().Return(_fine, true);
}

void ContactSolver::Setup(const ContactSolverDef& def) {
    _contactCount = def.ContactCount;
    _invDt = def.Step.InvDt;
    PositionConstraints = corelib::ArrayPool<ContactPositionConstraint>::Shared().Rent(_contactCount);
    VelocityConstraints = corelib::ArrayPool<ContactVelocityConstraint>::Shared().Rent(_contactCount);
    _positions = def.Positions;
    _velocities = def.Velocities;
    _contacts = def.Contacts;
    const bool warm = def.Step.WarmStarting;
    const FP dtRatio = def.Step.DtRatio;
    bool anyFine = false;

    for (int i = 0; i < _contactCount; ++i) {
        // The island's contacts lie all over the heap: load those four ahead,
        // and the fixtures of those two ahead, whose contacts have arrived.
        if (i + 4 < _contactCount) _contacts[At(i + 4)]->PrefetchSolverLines();
        if (i + 2 < _contactCount) {
            const Contact* ahead = _contacts[At(i + 2)];
            __builtin_prefetch(ahead->FixtureA);
            __builtin_prefetch(ahead->FixtureB);
        }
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

        const bool fine = Coarse(*bodyA) || Coarse(*bodyB);
        vc.Fine = fine;
        anyFine = anyFine || fine;

        ContactPositionConstraint& pc = PositionConstraints[At(i)];
        pc.Fine = fine;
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
            // The arms, masses and bias: InitializeVelocityConstraints.
            pc.LocalPoints[j] = mp.LocalPoint;
        }
    }
    if (anyFine) [[unlikely]] SetupFine();
}

void ContactSolver::SetupFine() {
    _fine = corelib::ArrayPool<FineContactConstraint>::Shared().Rent(_contactCount);
    for (int i = 0; i < _contactCount; ++i) {
        if (!VelocityConstraints[At(i)].Fine) continue;
        const Body& bodyA = *_contacts[At(i)]->FixtureA->Body();
        const Body& bodyB = *_contacts[At(i)]->FixtureB->Body();
        FineContactConstraint& f = _fine[At(i)];
        f = FineContactConstraint{};
        f.InvMassA = FineInverse::Of(bodyA.Mass(), bodyA.InvMass);
        f.InvMassB = FineInverse::Of(bodyB.Mass(), bodyB.InvMass);
        f.InvIa = FineInverseInertia(bodyA);
        f.InvIb = FineInverseInertia(bodyB);
    }
}

void ContactSolver::InitializeVelocityConstraints() {
    for (int i = 0; i < _contactCount; ++i) {
        ContactVelocityConstraint& vc = VelocityConstraints[At(i)];
        const ContactPositionConstraint& pc = PositionConstraints[At(i)];
        PrefetchRotations(PositionConstraints, _contactCount, _positions, i + 2);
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
            if (vRel < -vc.Threshold) {
                vcp.VelocityBias = (-vc.Restitution) * vRel;
            } else if (wm.Separations[j] > FP::Zero) {
                // A point kept past touching (Contact::KeepMargin) lets the
                // gap close within the step instead of holding the bodies
                // apart: a box would rest on it in the air, tilted, and a
                // stack of such boxes leans and slides.
                vcp.VelocityBias = -MathUtils::MulRound(wm.Separations[j], _invDt);
            }
        }

        if (vc.Fine) [[unlikely]] {
            InitializeFineMasses(vc, _fine[At(i)]);
        } else if (vc.PointCount == 2) {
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
        if (vc.Fine) [[unlikely]] {
            WarmStartFine(vc, _fine[At(i)], _velocities);
            continue;
        }
        PairVelocities v = PairVelocities::Load(_velocities, vc);
        const FPVector2 n = vc.Normal;
        const FPVector2 t(n.Y, -n.X);
        for (int j = 0; j < vc.PointCount; ++j) {
            const VelocityConstraintPoint& vcp = vc.Points[j];
            using rows::Product;
            const FPVector2 P(rows::Round(Product(t.X, vcp.TangentImpulse) + Product(n.X, vcp.NormalImpulse)),
                              rows::Round(Product(t.Y, vcp.TangentImpulse) + Product(n.Y, vcp.NormalImpulse)));
            v.Apply(vc, P, vcp.Ra, vcp.Rb);
        }
        v.Store(_velocities, vc);
    }
}

void ContactSolver::SolveVelocityConstraints() {
    if (_fine.data() == nullptr) [[likely]] {
        SolveVelocities<false>(VelocityConstraints, _contactCount, _fine, _velocities);
    } else {
        SolveVelocities<true>(VelocityConstraints, _contactCount, _fine, _velocities);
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
    const FP minSeparation = _fine.data() == nullptr
                                 ? CorrectPositions<false>(PositionConstraints, _contactCount, _fine, _positions, toi,
                                                           toiIndexA, toiIndexB)
                                 : CorrectPositions<true>(PositionConstraints, _contactCount, _fine, _positions, toi,
                                                          toiIndexA, toiIndexB);
    // The factors −3 and −1.5 are converted at run time: raw −981 and −491.
    const FP factor = toi ? FP::FromRaw(-98304) : FP::FromRaw(-196608);
    return minSeparation >= Settings::LinearSlop * factor;
}

void ContactSolver::Reset() {
    if (PositionConstraints.data() == nullptr || VelocityConstraints.data() == nullptr) {
        throw corelib::InvalidOperationException("The contact solver holds no constraints.");
    }
    // Not cleared: the records are plain values that refer to nothing, and
    // Setup and InitializeVelocityConstraints write every field a solve or a
    // listener reads (K and the block's NormalMass only where a block is
    // solved). Clearing them was several megabytes a step at 5,000 bodies.
    static_assert(std::is_trivially_copyable_v<ContactPositionConstraint> &&
                  std::is_trivially_copyable_v<ContactVelocityConstraint>);
    corelib::ArrayPool<ContactPositionConstraint>::Shared().Return(PositionConstraints, false);
    PositionConstraints = {};
    corelib::ArrayPool<ContactVelocityConstraint>::Shared().Return(VelocityConstraints, false);
    VelocityConstraints = {};
    if (_fine.data() != nullptr) {
        corelib::ArrayPool<FineContactConstraint>::Shared().Return(_fine, false);
        _fine = {};
    }
    _contactCount = 0;
    _invDt = FP::Zero;
    _contacts = {};
    _positions = {};
    _velocities = {};
}

} // namespace physics
