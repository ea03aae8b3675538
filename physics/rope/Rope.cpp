/*
 * Simulates a chain of particles in fixed point by position-based dynamics. Create turns a
 * definition into particle arrays and two constraint lists, and SetTuning derives springs and
 * dampers from the lengths and inverse masses stored in them. Step updates velocities, predicts
 * positions in _ps, lets the selected solvers correct them over several iterations, then reads
 * velocities back from the distance moved since _p0s. An inverse mass of 0 marks a pinned
 * particle, which the corrections therefore leave in place. Constraints are solved in index order,
 * each seeing the corrections made before it, so changing the order changes the result.
 */
#include "physics/rope/Rope.h"

#include <cstddef>

#include "physics/common/Color.h"
#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

namespace joints {

namespace {

// Raw values carry 16 fraction bits: 411774 / 65536 is about 6.28317, and 21845 / 65536 is just
// under a third.
constexpr FP TwoPi = FP::FromRaw(411774);
constexpr FP Third = FP::FromRaw(21845);

// A negative argument would wrap to a huge index, which is why Create rejects a negative Count
// before converting it.
constexpr std::size_t Ix(int i) { return static_cast<std::size_t>(i); }

using fixedpoint::detail::Int128;
using fixedpoint::detail::UInt128;

// Squares, dot and cross products of the rope's vectors leave 64 bits from
// about 46,341 units (and the product of two squares from about 215), so
// they are formed in 128 bits: each product floored to raw units as the FP
// product is, exact where that one would wrap.
constexpr Int128 WideProduct(FP a, FP b) { return physics::MathUtils::ProductWide(a, b); }
constexpr Int128 SquaredLength(const FPVector2& d) { return physics::MathUtils::LengthSquaredWide(d); }
constexpr FP Saturated(Int128 raw) { return physics::MathUtils::Saturated(raw); }

FP SegmentLength(const FPVector2& d) { return physics::MathUtils::Length(d); }

// n/d as the FP quotient takes it (n shifted by the fraction bits, then
// truncated toward zero), for |n| < 2^112; d = 0 gives 0.
FP Quotient(Int128 n, Int128 d) {
    if (d == 0) return FP::Zero;
    // Dividing magnitudes truncates toward zero for either sign: n = -3, d = 2 gives 196608 / 2 =
    // 98304, then -98304 raw, which is -1.5.
    const auto numerator = static_cast<UInt128>(n < 0 ? -n : n) << FP::FractionalBits;
    const UInt128 magnitude = numerator / static_cast<UInt128>(d < 0 ? -d : d);
    // Clamped before the sign is put back, so a large magnitude cannot turn negative in the cast.
    const Int128 q = magnitude > static_cast<UInt128>(INT64_MAX) ? Int128{INT64_MAX} : static_cast<Int128>(magnitude);
    return Saturated((n < 0) != (d < 0) ? -q : q);
}

// Atan2 of a cross and a dot product. Atan2 shifts y by the fraction bits
// before dividing, so a pair beyond 2^47 raw is halved together until it
// fits: the ratio keeps 46 bits or more.
FP Angle(Int128 y, Int128 x) {
    constexpr Int128 limit = Int128{1} << 47;
    // Both values are shifted the same number of times, since halving only one would change the
    // angle. For y = 2^50 and x = 2^48 four rounds leave 2^46 and 2^44, still a ratio of 4.
    while (y >= limit || y < -limit || x >= limit || x < -limit) {
        y >>= 1;
        x >>= 1;
    }
    return physics::FPMath::Atan2(FP::FromRaw(static_cast<std::int64_t>(y)), FP::FromRaw(static_cast<std::int64_t>(x)));
}

// p += (s·j.X, s·j.Y), with the scalar s rounded first.
void AddScaled(FPVector2& p, FP s, const FPVector2& j) {
    p.X += s * j.X;
    p.Y += s * j.Y;
}

} // namespace

// What the angle-based bend models share for one constraint: the signed bend angle, its gradient
// for each of the three particles, and the inverse effective mass. The gradients add up to zero
// apart from rounding, so an impulse along them bends the rope without pushing it as a whole.
struct Rope::AngleTerms {
    FP angle;
    FPVector2 J1;
    FPVector2 J2;
    FPVector2 J3;
    FP sum;
};

void Rope::Create(const RopeDef& def) {
    // Everything is checked before anything changes, so a refused definition
    // leaves a usable rope usable.
    if (def.Count < 0) throw corelib::OverflowException("Arithmetic operation resulted in an overflow.");
    if (def.Vertices.size() < Ix(def.Count) || def.Masses.size() < Ix(def.Count)) {
        throw corelib::IndexOutOfRangeException("Index was outside the bounds of the array.");
    }
    // Two particles are the least that work: they give one stretch constraint and no bend
    // constraint, while a single one would make the bend count negative.
    if (def.Count < 2) throw corelib::OverflowException("Arithmetic operation resulted in an overflow.");
    // Tested here although SetTuning tests it too, because SetTuning runs only after the old state
    // has been overwritten.
    if (def.Tuning == nullptr) throw corelib::ArgumentNullException("Tuning");

    _position = def.Position;
    _count = def.Count;
    const std::size_t n = Ix(_count);
    _bindPositions.assign(n, FPVector2::Zero);
    _ps.assign(n, FPVector2::Zero);
    _p0s.assign(n, FPVector2::Zero);
    _vs.assign(n, FPVector2::Zero);
    _invMasses.assign(n, FP::Zero);

    for (std::size_t i = 0; i < n; ++i) {
        _bindPositions[i] = def.Vertices[i];
        _ps[i] = _position + def.Vertices[i];
        _p0s[i] = _ps[i];
        _vs[i] = FPVector2::Zero;
        const FP m = def.Masses[i];
        // The inverse of a mass above 65536 truncates to 0 as well, so such a particle is also
        // treated as pinned.
        _invMasses[i] = m > FP::Zero ? FP::One / m : FP::Zero;
    }

    _stretchCount = _count - 1;
    _bendCount = _count - 2;
    // Assigning fresh constraints clears what an earlier Create left, so the values skipped below
    // stay at their defaults.
    _stretchConstraints.assign(Ix(_stretchCount), RopeStretch{});
    _bendConstraints.assign(Ix(_bendCount), RopeBend{});

    for (int i = 0; i < _stretchCount; ++i) {
        RopeStretch& c = _stretchConstraints[Ix(i)];
        c.I1 = i;
        c.I2 = i + 1;
        c.L = SegmentLength(_ps[Ix(i + 1)] - _ps[Ix(i)]);
        c.InvMass1 = _invMasses[Ix(i)];
        c.InvMass2 = _invMasses[Ix(i + 1)];
    }

    for (int i = 0; i < _bendCount; ++i) {
        RopeBend& c = _bendConstraints[Ix(i)];
        const FPVector2 p1 = _ps[Ix(i)];
        const FPVector2 p2 = _ps[Ix(i + 1)];
        const FPVector2 p3 = _ps[Ix(i + 2)];
        c.i1 = i;
        c.i2 = i + 1;
        c.i3 = i + 2;
        c.invMass1 = _invMasses[Ix(i)];
        c.invMass2 = _invMasses[Ix(i + 1)];
        c.invMass3 = _invMasses[Ix(i + 2)];
        const FPVector2 e1 = p2 - p1;
        const FPVector2 e2 = p3 - p2;
        c.L1 = SegmentLength(e1);
        c.L2 = SegmentLength(e2);

        const FP L1sqr = Saturated(SquaredLength(e1));
        const FP L2sqr = Saturated(SquaredLength(e2));
        // The product is floored to raw units, so very short segments are skipped along with empty
        // ones: two of length 1/32 have squares of 64 raw, and 64 * 64 / 65536 floors to 0.
        if (WideProduct(L1sqr, L2sqr) == 0) continue;

        const FP a1 = FP(-1) / L1sqr;
        const FP a2 = FP::One / L2sqr;
        const FPVector2 Jd1((-e1.Y) * a1, e1.X * a1);
        const FPVector2 Jd2((-e2.Y) * a2, e2.X * a2);
        const FPVector2 J1 = -Jd1;
        const FPVector2 J2 = Jd1 - Jd2;
        const FPVector2 J3 = Jd2;
        // Taken from the bind pose. ComputeAngleTerms returns it instead of a current value when
        // FixedEffectiveMass is set.
        c.invEffectiveMass = (c.invMass1 * FPVector2::Dot(J1, J1)) + (c.invMass2 * FPVector2::Dot(J2, J2)) +
                             (c.invMass3 * FPVector2::Dot(J3, J3));

        const FPVector2 r = p3 - p1;
        const Int128 rr = SquaredLength(r);
        if (rr == 0) continue;
        // The weights place the middle particle's projection on the chord from first to third, and
        // sum to 1 apart from truncation. For particles at 0, 1 and 4 on a line they are 3 * 4 /
        // 16 = 0.75 and 1 * 4 / 16 = 0.25, and 0.75 * 0 + 0.25 * 4 gives back 1.
        c.alpha1 = Quotient(WideProduct(e2.X, r.X) + WideProduct(e2.Y, r.Y), rr);
        c.alpha2 = Quotient(WideProduct(e1.X, r.X) + WideProduct(e1.Y, r.Y), rr);
    }

    _gravity = def.Gravity;
    // Must come last, as it reads the rest lengths and inverse masses filled in above.
    SetTuning(def.Tuning);
}

void Rope::SetTuning(RopeTuning* tuning) {
    if (tuning == nullptr) throw corelib::ArgumentNullException("tuning");
    _tuning = tuning;

    const FP bendOmega = _tuning->BendHertz * TwoPi;
    for (RopeBend& c : _bendConstraints) {
        const FP L1sqr = Saturated(WideProduct(c.L1, c.L1));
        const FP L2sqr = Saturated(WideProduct(c.L2, c.L2));
        // The same test as in Create, here also keeping the divisions by L1 and L2 below away from
        // zero.
        if (WideProduct(L1sqr, L2sqr) == 0) {
            c.spring = FP::Zero;
            c.damper = FP::Zero;
            continue;
        }
        // For a straight rope the middle gradient has length 1/L1 + 1/L2. With unit lengths and
        // unit inverse masses the sum is 1 + 2 * 2 + 1 = 6, so the effective mass is about 1/6.
        const FP J2 = (FP::One / c.L1) + (FP::One / c.L2);
        const FP sum = (c.invMass1 / L1sqr) + (J2 * (c.invMass2 * J2)) + (c.invMass3 / L2sqr);
        // The sum is zero when all three particles are pinned, and there is then no mass to derive
        // a spring from.
        if (sum == FP::Zero) {
            c.spring = FP::Zero;
            c.damper = FP::Zero;
            continue;
        }
        const FP mass = FP::One / sum;
        // The usual oscillator formulas: spring = mass * omega^2 and damper = 2 * mass * ratio *
        // omega. An effective mass of 1/6 at 1 Hz gives a spring of about 6.58.
        c.spring = bendOmega * (mass * bendOmega);
        c.damper = bendOmega * (_tuning->BendDamping * (FP(2) * mass));
    }

    const FP stretchOmega = _tuning->StretchHertz * TwoPi;
    for (RopeStretch& c : _stretchConstraints) {
        const FP sum = c.InvMass1 + c.InvMass2;
        // Two pinned ends cannot move. SolveStretch_XPBD skips the same pairs before it reads
        // Spring or Damper.
        if (sum == FP::Zero) continue;
        const FP mass = FP::One / sum;
        c.Spring = stretchOmega * (mass * stretchOmega);
        c.Damper = stretchOmega * (_tuning->StretchDamping * (FP(2) * mass));
    }
}

void Rope::RequireCreated() const {
    // Both tests are needed, because SetTuning on a rope that was never created sets the pointer
    // but leaves the arrays empty.
    if (_tuning == nullptr || _ps.empty()) {
        throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    }
}

void Rope::Step(FP dt, int iterations, const FPVector2& position) {
    // Comes before the creation check, so a zero step does nothing even on an empty rope, and 1 /
    // dt below has a divisor.
    if (dt == FP::Zero) return;
    RequireCreated();

    const FP inv_dt = FP::One / dt;
    // Exponential decay of velocity: a Damping of 2 over a dt of 0.5 keeps a factor of about 0.37,
    // and a Damping of 0 keeps the whole velocity.
    const FP d = physics::FPMath::Exp((-dt) * _tuning->Damping);

    for (std::size_t i = 0; i < Ix(_count); ++i) {
        FPVector2& v = _vs[i];
        if (_invMasses[i] > FP::Zero) {
            v = FPVector2(v.X * d, v.Y * d);
            v += FPVector2(_gravity.X * dt, _gravity.Y * dt);
        } else {
            // A pinned particle gets just the velocity that carries it from its last position to
            // its target in one dt, so the shared position update below moves it there, up to
            // rounding.
            const FPVector2 move = (position + _bindPositions[i]) - _p0s[i];
            v = FPVector2(move.X * inv_dt, move.Y * inv_dt);
        }
    }

    // This model works on velocities, so it has to run before they are turned into positions, and
    // it runs once per step however many iterations are asked for.
    if (_tuning->BendingModel == BendingModel::SpringAngleBendingModel) ApplyBendForces(dt);

    // The multipliers build up over the iterations of one step only. Carrying them over would
    // count the previous step's impulses against this one.
    for (RopeBend& c : _bendConstraints) c.lambda = FP::Zero;
    for (RopeStretch& c : _stretchConstraints) c.Lambda = FP::Zero;

    // Only _ps advances here. _p0s keeps the positions from the start of the step, which the XPBD
    // solvers and the final velocity update both measure from.
    for (std::size_t i = 0; i < Ix(_count); ++i) {
        _ps[i] += FPVector2(_vs[i].X * dt, _vs[i].Y * dt);
    }

    // Stretch is solved after bend, so it has the last word in each iteration. With an iteration
    // count of 0 or less the particles simply follow their predicted motion.
    for (int it = 0; it < iterations; ++it) {
        // The models are read again every iteration.
        switch (_tuning->BendingModel) {
            case BendingModel::PbdAngleBendingModel: SolveBend_PBD_Angle(); break;
            case BendingModel::XpdAngleBendingModel: SolveBend_XPBD_Angle(dt); break;
            case BendingModel::PbdDistanceBendingModel: SolveBend_PBD_Distance(); break;
            case BendingModel::PbdHeightBendingModel: SolveBend_PBD_Height(); break;
            case BendingModel::PbdTriangleBendingModel: SolveBend_PBD_Triangle(); break;
            // Reached by the spring model, whose work was done above.
            default: break;
        }
        switch (_tuning->StretchingModel) {
            case StretchingModel::PbdStretchingModel: SolveStretch_PBD(); break;
            case StretchingModel::XpbdStretchingModel: SolveStretch_XPBD(dt); break;
            default: break;
        }
    }

    for (std::size_t i = 0; i < Ix(_count); ++i) {
        // Velocity comes from the corrected positions, so the corrections feed into the next step:
        // a move of 0.5 in a dt of 0.25 becomes a velocity of 2. _p0s may only be overwritten
        // after this.
        const FPVector2 move = _ps[i] - _p0s[i];
        _vs[i] = FPVector2(move.X * inv_dt, move.Y * inv_dt);
        _p0s[i] = _ps[i];
    }
}

// Fills out for the three given positions, or returns false and leaves it untouched when a segment
// is too short to divide by. It reads _tuning without a check of its own, relying on the one in
// Step.
bool Rope::ComputeAngleTerms(const RopeBend& c, const FPVector2& p1, const FPVector2& p2, const FPVector2& p3,
                             AngleTerms& out) const {
    const FPVector2 d1 = p2 - p1;
    const FPVector2 d2 = p3 - p2;
    FP L1sqr;
    FP L2sqr;
    // The choice affects only the scaling of the gradients; the angle below is always measured on
    // the current segments.
    if (_tuning->Isometric) {
        L1sqr = Saturated(WideProduct(c.L1, c.L1));
        L2sqr = Saturated(WideProduct(c.L2, c.L2));
    } else {
        L1sqr = Saturated(SquaredLength(d1));
        L2sqr = Saturated(SquaredLength(d2));
    }
    if (WideProduct(L1sqr, L2sqr) == 0) return false;

    // Cross over dot gives the signed turn from the first segment to the second: 0 for a straight
    // rope, and a quarter turn, about +1.57, for (1, 0) followed by (0, 1).
    out.angle = Angle(WideProduct(d1.X, d2.Y) - WideProduct(d2.X, d1.Y),
                      WideProduct(d1.X, d2.X) + WideProduct(d1.Y, d2.Y));
    const FP a1 = FP(-1) / L1sqr;
    const FP a2 = FP::One / L2sqr;
    // Each Jd is its segment turned by 90 degrees and divided by its squared length. For two
    // segments of (1, 0) this gives J1 = (0, 1), J2 = (0, -2) and J3 = (0, 1): raising either end
    // or lowering the middle increases the angle.
    const FPVector2 Jd1((-d1.Y) * a1, d1.X * a1);
    const FPVector2 Jd2((-d2.Y) * a2, d2.X * a2);
    out.J1 = -Jd1;
    out.J2 = Jd1 - Jd2;
    out.J3 = Jd2;
    if (_tuning->FixedEffectiveMass) {
        out.sum = c.invEffectiveMass;
    } else {
        out.sum = (c.invMass1 * FPVector2::Dot(out.J1, out.J1)) + (c.invMass2 * FPVector2::Dot(out.J2, out.J2)) +
                  (c.invMass3 * FPVector2::Dot(out.J3, out.J3));
    }
    return true;
}

// Pulls each angle toward 0 with a damped spring impulse on the velocities, so a rope bound in a
// bent shape still straightens.
void Rope::ApplyBendForces(FP dt) {
    const FP omega = _tuning->BendHertz * TwoPi;
    for (const RopeBend& c : _bendConstraints) {
        AngleTerms t;
        if (!ComputeAngleTerms(c, _ps[Ix(c.i1)], _ps[Ix(c.i2)], _ps[Ix(c.i3)], t)) continue;
        if (t.sum == FP::Zero) continue;
        const FP mass = FP::One / t.sum;
        // Derived afresh from the tuning instead of taken from c.spring, so in this model new
        // BendHertz and BendDamping values act without a call to SetTuning.
        const FP spring = (mass * omega) * omega;
        const FP damper = (_tuning->BendDamping * (FP(2) * mass)) * omega;
        FPVector2 v1 = _vs[Ix(c.i1)];
        FPVector2 v2 = _vs[Ix(c.i2)];
        FPVector2 v3 = _vs[Ix(c.i3)];
        // The rate at which the angle is changing, which the damper works against.
        const FP Cdot = FPVector2::Dot(t.J1, v1) + FPVector2::Dot(t.J2, v2) + FPVector2::Dot(t.J3, v3);
        const FP impulse = ((Cdot * damper) + (spring * t.angle)) * (-dt);
        AddScaled(v1, c.invMass1 * impulse, t.J1);
        AddScaled(v2, c.invMass2 * impulse, t.J2);
        AddScaled(v3, c.invMass3 * impulse, t.J3);
        _vs[Ix(c.i1)] = v1;
        _vs[Ix(c.i2)] = v2;
        _vs[Ix(c.i3)] = v3;
    }
}

void Rope::SolveBend_PBD_Angle() {
    const FP k = -_tuning->BendStiffness;
    for (const RopeBend& c : _bendConstraints) {
        FPVector2 p1 = _ps[Ix(c.i1)];
        FPVector2 p2 = _ps[Ix(c.i2)];
        FPVector2 p3 = _ps[Ix(c.i3)];
        AngleTerms t;
        if (!ComputeAngleTerms(c, p1, p2, p3, t)) continue;
        if (t.sum == FP::Zero) t.sum = c.invEffectiveMass;
        // k is negative, so the correction opposes the angle. With an angle of 0.6, a stiffness of
        // 0.5 and a sum of 6 the impulse is -0.05, which takes about 0.3 off the angle.
        const FP impulse = (t.angle * k) / t.sum;
        AddScaled(p1, c.invMass1 * impulse, t.J1);
        AddScaled(p2, c.invMass2 * impulse, t.J2);
        AddScaled(p3, c.invMass3 * impulse, t.J3);
        _ps[Ix(c.i1)] = p1;
        _ps[Ix(c.i2)] = p2;
        _ps[Ix(c.i3)] = p3;
    }
}

// Like the PBD angle model but with a compliance, so stiffness follows from the stored spring and
// dt rather than from the iteration count.
void Rope::SolveBend_XPBD_Angle(FP dt) {
    const FP dt2 = dt * dt;
    for (RopeBend& c : _bendConstraints) {
        FPVector2 p1 = _ps[Ix(c.i1)];
        FPVector2 p2 = _ps[Ix(c.i2)];
        FPVector2 p3 = _ps[Ix(c.i3)];
        // Movement since the start of the step stands in for velocity in the damping term, and
        // includes corrections already made in this step.
        const FPVector2 dp1 = p1 - _p0s[Ix(c.i1)];
        const FPVector2 dp2 = p2 - _p0s[Ix(c.i2)];
        const FPVector2 dp3 = p3 - _p0s[Ix(c.i3)];
        AngleTerms t;
        if (!ComputeAngleTerms(c, p1, p2, p3, t)) continue;
        if (t.sum == FP::Zero) continue;
        const FP alpha = FP::One / ((c.spring * dt) * dt);
        const FP sigma = ((c.damper * dt2) * alpha) / dt;
        const FP Cdot = FPVector2::Dot(t.J1, dp1) + FPVector2::Dot(t.J2, dp2) + FPVector2::Dot(t.J3, dp3);
        // The accumulated lambda tells the solver how much has been applied already. With alpha 2,
        // sum 6, no damping and an angle of 0.8 the first impulse is -0.8 / 8 = -0.1. The angle
        // drops to about 0.2, and the next round finds 0.2 - 0.1 * 2 = 0 and stops pushing.
        const FP B = t.angle + (c.lambda * alpha) + (Cdot * sigma);
        const FP denom = alpha + (t.sum * (FP::One + sigma));
        const FP impulse = (-B) / denom;
        AddScaled(p1, c.invMass1 * impulse, t.J1);
        AddScaled(p2, c.invMass2 * impulse, t.J2);
        AddScaled(p3, c.invMass3 * impulse, t.J3);
        _ps[Ix(c.i1)] = p1;
        _ps[Ix(c.i2)] = p2;
        _ps[Ix(c.i3)] = p3;
        c.lambda += impulse;
    }
}

// Straightens the rope by holding the outer two particles at the distance L1 + L2; the middle one
// is neither read nor moved.
void Rope::SolveBend_PBD_Distance() {
    const FP k = _tuning->BendStiffness;
    for (const RopeBend& c : _bendConstraints) {
        FPVector2 p1 = _ps[Ix(c.i1)];
        FPVector2 p3 = _ps[Ix(c.i3)];
        const FPVector2 d = p3 - p1;
        const FP len = SegmentLength(d);
        const FPVector2 n = FPVector2::Normalize(d);
        const FP sum = c.invMass1 + c.invMass3;
        if (sum == FP::Zero) continue;
        const FP C = (c.L1 + c.L2) - len;
        // Each end takes its share by inverse mass. With rest lengths of 1 and 1, a distance of
        // 1.5, equal masses and a stiffness of 0.5, both move 0.5 * 0.25 = 0.125 apart.
        const FP k1 = C * ((c.invMass1 / sum) * k);
        const FP k3 = C * ((c.invMass3 / sum) * k);
        p1 -= FPVector2(n.X * k1, n.Y * k1);
        p3 += FPVector2(n.X * k3, n.Y * k3);
        _ps[Ix(c.i1)] = p1;
        _ps[Ix(c.i3)] = p3;
    }
}

// Moves the middle particle toward its weighted point on the chord between its neighbours, and the
// neighbours the opposite way.
void Rope::SolveBend_PBD_Height() {
    const FP k = -_tuning->BendStiffness;
    for (const RopeBend& c : _bendConstraints) {
        FPVector2 p1 = _ps[Ix(c.i1)];
        FPVector2 p2 = _ps[Ix(c.i2)];
        FPVector2 p3 = _ps[Ix(c.i3)];
        const FPVector2 d((p1.X * c.alpha1) + (c.alpha2 * p3.X) - p2.X, (p1.Y * c.alpha1) + (c.alpha2 * p3.Y) - p2.Y);
        const FP dLen = SegmentLength(d);
        // Already on the chord, and a zero offset has no direction to normalise.
        if (dLen == FP::Zero) continue;
        // The weights enter squared because they scale both the share of the impulse and its
        // effect on the offset. With weights of 0.5 and unit inverse masses the sum is 1 + 0.25 +
        // 0.25 = 1.5.
        const FP sum = c.invMass2 + ((c.invMass1 * c.alpha1) * c.alpha1) + ((c.alpha2 * c.invMass3) * c.alpha2);
        if (sum == FP::Zero) continue;
        const FP s = FP::One / dLen;
        const FPVector2 dHat(d.X * s, s * d.Y);
        const FP impulse = dLen * ((FP::One / sum) * k);
        const FP F1 = c.invMass1 * impulse;
        const FP F2 = c.invMass2 * impulse;
        const FP F3 = impulse * c.invMass3;
        p1 += FPVector2((c.alpha1 * dHat.X) * F1, (c.alpha1 * dHat.Y) * F1);
        p2 += FPVector2((-dHat.X) * F2, (-dHat.Y) * F2);
        p3 += FPVector2(F3 * (dHat.X * c.alpha2), F3 * (dHat.Y * c.alpha2));
        _ps[Ix(c.i1)] = p1;
        _ps[Ix(c.i2)] = p2;
        _ps[Ix(c.i3)] = p3;
    }
}

void Rope::SolveBend_PBD_Triangle() {
    const FP k = _tuning->BendStiffness;
    for (const RopeBend& c : _bendConstraints) {
        FPVector2 b0 = _ps[Ix(c.i1)];
        FPVector2 v = _ps[Ix(c.i2)];
        FPVector2 b1 = _ps[Ix(c.i3)];
        const FP w0 = c.invMass1;
        const FP wv = c.invMass2;
        const FP w1 = c.invMass3;
        const FP W = w0 + w1 + (wv * FP(2));
        // The offset of the middle particle from the centroid of all three, which is zero when it
        // sits midway between its neighbours. Rest lengths play no part, so this model also evens
        // out the spacing.
        const FPVector2 d(v.X - (Third * (b0.X + v.X + b1.X)), v.Y - (Third * (b0.Y + v.Y + b1.Y)));
        const FP invW = k / W;
        // With equal masses and a stiffness of 1 the factors are 0.5, -1 and 0.5: the centroid
        // stays put and the middle particle lands on it.
        const FP f0 = (w0 * FP(2)) * invW;
        const FP fv = (wv * FP(-4)) * invW;
        const FP f1 = (w1 * FP(2)) * invW;
        b0 += FPVector2(d.X * f0, d.Y * f0);
        v += FPVector2(d.X * fv, d.Y * fv);
        b1 += FPVector2(d.X * f1, d.Y * f1);
        _ps[Ix(c.i1)] = b0;
        _ps[Ix(c.i2)] = v;
        _ps[Ix(c.i3)] = b1;
    }
}

void Rope::SolveStretch_PBD() {
    const FP k = _tuning->StretchStiffness;
    for (const RopeStretch& c : _stretchConstraints) {
        FPVector2 p1 = _ps[Ix(c.I1)];
        FPVector2 p2 = _ps[Ix(c.I2)];
        const FPVector2 d = p2 - p1;
        const FP len = SegmentLength(d);
        const FPVector2 n = FPVector2::Normalize(d);
        const FP sum = c.InvMass1 + c.InvMass2;
        if (sum == FP::Zero) continue;
        // Negative when the segment is too long, which turns the moves below inward. For a rest
        // length of 1, a length of 1.4, equal masses and a stiffness of 1 each end moves 0.2
        // toward the other; if one is pinned, the other moves the full 0.4.
        const FP k1 = (c.L - len) * ((c.InvMass1 / sum) * k);
        const FP k2 = (c.L - len) * ((c.InvMass2 / sum) * k);
        p1 -= FPVector2(n.X * k1, n.Y * k1);
        p2 += FPVector2(n.X * k2, n.Y * k2);
        _ps[Ix(c.I1)] = p1;
        _ps[Ix(c.I2)] = p2;
    }
}

// The same compliant scheme as SolveBend_XPBD_Angle, applied to the error in length. The gradients
// are unit vectors, so the inverse effective mass is just the sum of the two inverse masses.
void Rope::SolveStretch_XPBD(FP dt) {
    for (RopeStretch& c : _stretchConstraints) {
        FPVector2 p1 = _ps[Ix(c.I1)];
        FPVector2 p2 = _ps[Ix(c.I2)];
        const FPVector2 dp1 = p1 - _p0s[Ix(c.I1)];
        const FPVector2 dp2 = p2 - _p0s[Ix(c.I2)];
        const FPVector2 d = p2 - p1;
        const FP len = SegmentLength(d);
        const FPVector2 u = FPVector2::Normalize(d);
        const FP sum = c.InvMass1 + c.InvMass2;
        if (sum == FP::Zero) continue;
        const FPVector2 J1 = -u;
        const FP alpha = FP::One / (dt * (dt * c.Spring));
        const FP sigma = ((c.Damper * (dt * dt)) * alpha) / dt;
        const FP Cdot = FPVector2::Dot(J1, dp1) + FPVector2::Dot(u, dp2);
        const FP B = (len - c.L) + (c.Lambda * alpha) + (Cdot * sigma);
        const FP denom = alpha + (sum * (FP::One + sigma));
        const FP impulse = (-B) / denom;
        p1 += FPVector2(J1.X * (c.InvMass1 * impulse), J1.Y * (c.InvMass1 * impulse));
        p2 += FPVector2(u.X * (c.InvMass2 * impulse), u.Y * (c.InvMass2 * impulse));
        _ps[Ix(c.I1)] = p1;
        _ps[Ix(c.I2)] = p2;
        // Has to include this impulse before the next iteration, whose B term reads it.
        c.Lambda += impulse;
    }
}

// Keeps the constraints and the tuning, so the rope can be stepped again at once. On a rope that
// was never created it only stores the position.
void Rope::Reset(const FPVector2& position) {
    _position = position;
    for (std::size_t i = 0; i < Ix(_count); ++i) {
        _ps[i] = _bindPositions[i] + position;
        // With both positions equal and no velocity, the jump to the new place does not show up as
        // motion in the next step.
        _p0s[i] = _ps[i];
        _vs[i] = FPVector2::Zero;
    }
    for (RopeBend& c : _bendConstraints) c.lambda = FP::Zero;
    for (RopeStretch& c : _stretchConstraints) c.Lambda = FP::Zero;
}

void Rope::Draw(physics::IDrawer* draw) const {
    if (draw == nullptr) throw corelib::ArgumentNullException("draw");
    // Drawing needs no tuning, so the particles alone are tested here.
    if (_ps.empty()) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");

    const physics::Color segment = physics::Color::FromArgb(0.4f, 0.5f, 0.7f);
    const physics::Color pinned = physics::Color::FromArgb(0.1f, 0.8f, 0.1f);
    const physics::Color free = physics::Color::FromArgb(0.7f, 0.2f, 0.4f);
    const FP size = FP(5);
    for (std::size_t i = 0; i + 1 < Ix(_count); ++i) {
        draw->DrawSegment(_ps[i], _ps[i + 1], segment);
        draw->DrawPoint(_ps[i], size, _invMasses[i] > FP::Zero ? free : pinned);
    }
    // The loop pairs each point with the segment after it, which leaves the last particle to be
    // drawn on its own.
    const std::size_t last = Ix(_count - 1);
    draw->DrawPoint(_ps[last], size, _invMasses[last] > FP::Zero ? free : pinned);
}

} // namespace joints
