#pragma once
// A joint's products with its bodies' inverse masses and inertias, for the
// raw inverses of ordinary bodies (FP) and for the fine ones of heavy or
// large bodies (FineInverse), so that a joint's solver is written once and
// takes either. A raw inverse keeps fewer than 8 bits from 256 kg (or 256
// kg m²) on and reads 0 from about 131,072 kg m²: a 100,000 kg bob counted
// as 65,536 kg, its motor and limits then fought a body half again as heavy
// as the one gravity pulled, and a heavy wheel did not turn at all. The raw
// forms are the products the joints always took; the fine ones round once,
// to the nearest raw unit.
#include <type_traits>

#include "physics/common/EffectiveMass.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/FineInverse.h"

namespace joints {

using physics::FineInverse;
using physics::FP;
using physics::FPVector2;

struct InverseProducts {
    using Int128 = fixedpoint::detail::Int128;
    using Int256 = fixedpoint::detail::Int256;
    using FineVector2 = physics::MathUtils::FineVector2;
    using FineVector3 = physics::MathUtils::FineVector3;

    // The fine inverses of a body (0 for a body of fixed rotation's inertia),
    // and whether either keeps fewer than 8 bits in its raw form.
    struct Body {
        FineInverse Mass, Inertia;
        static Body Of(const physics::Body& body) {
            const FP inertia = body.IsFixedRotation() ? FP::Zero : body.CentralInertia();
            return {FineInverse::Of(body.Mass(), body.InvMass), FineInverse::Of(inertia, body.InverseInertia)};
        }
        bool Fine() const { return Mass.Shift != 0 || Inertia.Shift != 0; }
        // f(m, i) with the raw inverses given, or with the fine ones: for a
        // joint that moves one body.
        template <typename F>
        decltype(auto) With(FP m, FP i, F&& f) const {
            if (Fine()) [[unlikely]] return f(Mass, Inertia);
            return f(m, i);
        }
    };

    // The fine inverses of a joint's two bodies, loaded at each set-up; Fine
    // when either body needs them.
    struct Pair {
        bool Fine = false;
        Body A, B;
        void Load(const physics::Body& a, const physics::Body& b) {
            A = Body::Of(a);
            B = Body::Of(b);
            Fine = A.Fine() || B.Fine();
        }
        // f(mA, mB, iA, iB) with the raw inverses given, or with the fine ones.
        template <typename F>
        decltype(auto) With(FP mA, FP mB, FP iA, FP iB, F&& f) const {
            if (Fine) [[unlikely]] return f(A.Mass, B.Mass, A.Inertia, B.Inertia);
            return f(mA, mB, iA, iB);
        }
    };

    // Of a raw inverse and its fine form, the one a solver written for
    // Inverse takes.
    template <typename Inverse>
    static const Inverse& Pick(const FP& raw, const FineInverse& fine) {
        if constexpr (std::is_same_v<Inverse, FP>) {
            return raw;
        } else {
            return fine;
        }
    }
    // A spring's softness 1/g (0 for g = 0), fine for heavy bodies: a spring
    // made for a heavy body is stiff, and its raw softness reads a few raw
    // units or 0, a rigid spring.
    static FineInverse Softness(FP g) { return FineInverse::Of(g, g != FP::Zero ? FP::One / g : FP::Zero); }

    // The shares of an effective mass, in units of 2^-48: the inverse m
    // itself, a·m and a·b·m.
    static Int256 Share(FP m) { return physics::EffectiveMass::Term(m); }
    static Int256 Share(const FineInverse& m) { return Int256(m.Fine48()); }
    static Int256 Share(FP a, FP m) { return physics::EffectiveMass::Term(a, m); }
    static Int256 Share(FP a, const FineInverse& m) {
        return Int256(fixedpoint::detail::RoundMulShift(Int128{a.RawValue} << 16, m.Value, Unsigned(m.Shift)));
    }
    static Int256 Share(FP a, FP b, FP m) { return physics::EffectiveMass::Term(a, b, m); }
    static Int256 Share(FP a, FP b, const FineInverse& m) { return Int256(m.Fine48(a, b)); }

    // Whether either body turns (a sum of inverse inertias that is not 0).
    static bool Turns(FP iA, FP iB) { return (iA + iB) > FP::Zero; }
    static bool Turns(const FineInverse& iA, const FineInverse& iB) { return iA.Value != 0 || iB.Value != 0; }

    // An effective mass times a velocity (or length) with the inverses of
    // kind Inverse: a heavy body's effective mass takes that product past 64
    // raw bits, whose wrap the raw product would keep; an ordinary one's
    // stays far inside.
    template <typename Inverse>
    static FP MassTimes(FP mass, FP x) {
        if constexpr (std::is_same_v<Inverse, FP>) {
            return mass * x;
        } else {
            return physics::MathUtils::MulWide(mass, x);
        }
    }

    // x·m for a raw impulse x: the library's product for a raw inverse.
    static FP Times(FP x, FP m) { return x * m; }
    static FP Times(FP x, const FineInverse& m) { return m.Times(x); }
    // A linear impulse P and the angular impulses LA and LB (P's torques
    // included) applied to two bodies' velocities or positions.
    template <typename Inverse>
    static void Apply(const FPVector2& P, FP LA, FP LB, const Inverse& mA, const Inverse& iA, const Inverse& mB,
                      const Inverse& iB, FPVector2& vA, FP& wA, FPVector2& vB, FP& wB) {
        vA = vA - FPVector2(Times(P.X, mA), Times(P.Y, mA));
        wA = wA - Times(LA, iA);
        vB = vB + FPVector2(Times(P.X, mB), Times(P.Y, mB));
        wB = wB + Times(LB, iB);
    }
    // The same, rounded to the nearest.
    static FP TimesRound(FP x, FP m) { return physics::MathUtils::MulRound(x, m); }
    static FP TimesRound(FP x, const FineInverse& m) { return m.Times(x); }
    static FPVector2 TimesRound(const FPVector2& x, FP m) { return physics::MathUtils::MulRound(x, m); }
    static FPVector2 TimesRound(const FPVector2& x, const FineInverse& m) { return m.Times(x); }

    // The change of a velocity (or position) from an impulse kept with 32
    // more fraction bits, rounded once: f·m, f·a·m, (f1·a1 + f2·a2 + f0)·m.
    static FP Change(Int128 f, FP m) { return physics::MathUtils::MulRound(f, m); }
    static FP Change(Int128 f, const FineInverse& m) { return Round(Int256(f) * Int256(m.Value), 48 + m.Shift); }
    static FPVector2 Change(const FineVector2& f, FP m) { return physics::MathUtils::MulRound(f, m); }
    static FPVector2 Change(const FineVector2& f, const FineInverse& m) { return {Change(f.X, m), Change(f.Y, m)}; }
    static FP Change(Int128 f, FP a, FP m) { return physics::MathUtils::MulRound(f, a, m); }
    static FP Change(Int128 f, FP a, const FineInverse& m) {
        return Round(Int256(f) * Int256(a.RawValue) * Int256(m.Value), 64 + m.Shift);
    }
    static FP Change(Int128 f1, FP a1, Int128 f2, FP a2, Int128 f0, FP m) {
        return physics::MathUtils::DotMulRound(f1, a1, f2, a2, f0, m);
    }
    static FP Change(Int128 f1, FP a1, Int128 f2, FP a2, Int128 f0, const FineInverse& m) {
        const Int256 sum = Int256(f1) * Int256(a1.RawValue) + Int256(f2) * Int256(a2.RawValue) + Int256(f0) * Int256(FP::OneRaw);
        return Round(sum * Int256(m.Value), 64 + m.Shift);
    }
    // Cross(r, f)·m and (Cross(r, f) + f.Z)·m: the turn of an impulse at arm r.
    static FP Turn(const FPVector2& r, const FineVector2& f, FP m) { return physics::MathUtils::CrossMulRound(r, f, m); }
    static FP Turn(const FPVector2& r, const FineVector2& f, const FineInverse& m) { return Change(f.Y, r.X, -f.X, r.Y, 0, m); }
    static FP Turn(const FPVector2& r, const FineVector3& f, FP m) { return physics::MathUtils::CrossMulRound(r, f, m); }
    static FP Turn(const FPVector2& r, const FineVector3& f, const FineInverse& m) {
        return Change(f.Y, r.X, -f.X, r.Y, f.Z, m);
    }

    // The point matrix of two bodies at arms rA, rB with a softness gamma on
    // its diagonal (see EffectiveMass::Point), and a scalar row's sum
    // m + (i·s)·s for each body.
    static physics::EffectiveMass::Matrix2 Point(FP mA, FP mB, FP iA, FP iB, const FPVector2& rA, const FPVector2& rB,
                                                 FP gamma = FP::Zero) {
        return physics::EffectiveMass::Point(mA, mB, iA, iB, rA, rB, gamma);
    }
    static physics::EffectiveMass::Matrix2 Point(const FineInverse& mA, const FineInverse& mB, const FineInverse& iA,
                                                 const FineInverse& iB, const FPVector2& rA, const FPVector2& rB,
                                                 const FineInverse& gamma = {}) {
        const Int256 m = Share(mA) + Share(mB) + Share(gamma);
        return {m + Share(rA.Y, rA.Y, iA) + Share(rB.Y, rB.Y, iB), -Share(rA.Y, rA.X, iA) - Share(rB.Y, rB.X, iB),
                m + Share(rA.X, rA.X, iA) + Share(rB.X, rB.X, iB)};
    }
    template <typename Inverse>
    static Int256 Row(const Inverse& mA, const Inverse& iA, FP sA, const Inverse& mB, const Inverse& iB, FP sB) {
        return Share(mA) + Share(mB) + Share(sA, sA, iA) + Share(sB, sB, iB);
    }

    // 1/x for a share x of an effective mass (units of 2^-48), as a raw
    // mass: the effective mass of a row whose formula inverts it in FP.
    static FP Reciprocal(const Int256& share) {
        if (share.IsZero()) return FP::Zero;
        Int256 one;
        one.Limbs[1] = 1;  // 2^64
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(fixedpoint::detail::RoundQuotient256(one, share)));
    }

private:
    static constexpr unsigned Unsigned(int shift) { return static_cast<unsigned>(shift); }
    static FP Round(const Int256& v, int shift) {
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(fixedpoint::detail::RoundShift256(v, Unsigned(shift))));
    }
};

} // namespace joints
