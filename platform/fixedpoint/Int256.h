#pragma once
// A 256-bit integer for exact intermediate results that 128 bits cannot hold:
// products of three raw values, and products of two raw values scaled by
// fraction bits, with their quotients.
#include <bit>
#include <compare>
#include <cstdint>

#include "platform/fixedpoint/Int128.h"

namespace fixedpoint::detail {

// Two's complement, least significant limb first. Sums, differences and
// products wrap at 256 bits; callers keep their values well inside.
struct Int256 {
    std::uint64_t Limbs[4] = {0, 0, 0, 0};

    constexpr Int256() = default;
    constexpr Int256(Int128 v)  // NOLINT(google-explicit-constructor)
        : Limbs{static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(static_cast<UInt128>(v) >> 64),
                v < 0 ? ~std::uint64_t{0} : 0, v < 0 ? ~std::uint64_t{0} : 0} {}

    constexpr bool IsNegative() const { return static_cast<std::int64_t>(Limbs[3]) < 0; }
    constexpr bool IsZero() const { return (Limbs[0] | Limbs[1] | Limbs[2] | Limbs[3]) == 0; }
    // Whether the value lies in the range of Int128.
    constexpr bool FitsInt128() const {
        const std::uint64_t sign = static_cast<std::int64_t>(Limbs[1]) < 0 ? ~std::uint64_t{0} : 0;
        return Limbs[2] == sign && Limbs[3] == sign;
    }
    constexpr Int128 Low128() const { return static_cast<Int128>((static_cast<UInt128>(Limbs[1]) << 64) | Limbs[0]); }

    friend constexpr Int256 operator+(const Int256& a, const Int256& b) {
        Int256 r;
        std::uint64_t carry = 0;
        for (int i = 0; i < 4; ++i) {
            const UInt128 sum = static_cast<UInt128>(a.Limbs[i]) + b.Limbs[i] + carry;
            r.Limbs[i] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        return r;
    }
    friend constexpr Int256 operator-(const Int256& a) {
        Int256 r;
        for (int i = 0; i < 4; ++i) r.Limbs[i] = ~a.Limbs[i];
        return r + Int256(1);
    }
    friend constexpr Int256 operator-(const Int256& a, const Int256& b) { return a + (-b); }
    // The exact product of two 128-bit values (four 64-bit products).
    static constexpr Int256 Product(Int128 a, Int128 b) {
        const bool negative = (a < 0) != (b < 0);
        const UInt128 x = a < 0 ? UInt128{0} - static_cast<UInt128>(a) : static_cast<UInt128>(a);
        const UInt128 y = b < 0 ? UInt128{0} - static_cast<UInt128>(b) : static_cast<UInt128>(b);
        const auto x0 = static_cast<std::uint64_t>(x), x1 = static_cast<std::uint64_t>(x >> 64);
        const auto y0 = static_cast<std::uint64_t>(y), y1 = static_cast<std::uint64_t>(y >> 64);
        const UInt128 p00 = static_cast<UInt128>(x0) * y0, p01 = static_cast<UInt128>(x0) * y1;
        const UInt128 p10 = static_cast<UInt128>(x1) * y0, p11 = static_cast<UInt128>(x1) * y1;
        const UInt128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
        const UInt128 high = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
        Int256 r;
        r.Limbs[0] = static_cast<std::uint64_t>(p00);
        r.Limbs[1] = static_cast<std::uint64_t>(mid);
        r.Limbs[2] = static_cast<std::uint64_t>(high);
        r.Limbs[3] = static_cast<std::uint64_t>(high >> 64);
        return negative ? -r : r;
    }
    // The low 256 bits of the product.
    friend constexpr Int256 operator*(const Int256& a, const Int256& b) {
        if (a.FitsInt128() && b.FitsInt128()) return Product(a.Low128(), b.Low128());
        Int256 r;
        for (int i = 0; i < 4; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; i + j < 4; ++j) {
                const UInt128 t = static_cast<UInt128>(a.Limbs[i]) * b.Limbs[j] + r.Limbs[i + j] + carry;
                r.Limbs[i + j] = static_cast<std::uint64_t>(t);
                carry = static_cast<std::uint64_t>(t >> 64);
            }
        }
        return r;
    }
    // Shifts toward the most significant end (0 <= bits < 256).
    friend constexpr Int256 operator<<(const Int256& a, unsigned bits) {
        Int256 r;
        const int limbs = static_cast<int>(bits / 64);
        const unsigned rest = bits % 64;
        for (int i = 3; i >= limbs; --i) {
            const int from = i - limbs;
            r.Limbs[i] = a.Limbs[from] << rest;
            if (rest != 0 && from > 0) r.Limbs[i] |= a.Limbs[from - 1] >> (64 - rest);
        }
        return r;
    }
    // Shifts toward the least significant end, copying the sign (0 <= bits < 256).
    friend constexpr Int256 operator>>(const Int256& a, unsigned bits) {
        const std::uint64_t fill = a.IsNegative() ? ~std::uint64_t{0} : 0;
        Int256 r;
        const int limbs = static_cast<int>(bits / 64);
        const unsigned rest = bits % 64;
        for (int i = 0; i < 4; ++i) {
            const int from = i + limbs;
            const std::uint64_t low = from < 4 ? a.Limbs[from] : fill;
            const std::uint64_t high = from + 1 < 4 ? a.Limbs[from + 1] : fill;
            r.Limbs[i] = rest == 0 ? low : (low >> rest) | (high << (64 - rest));
        }
        return r;
    }
    // Bits of the magnitude.
    constexpr int Bits() const {
        const Int256 m = IsNegative() ? -*this : *this;
        for (int i = 3; i >= 0; --i) {
            if (m.Limbs[i] != 0) return 64 * i + 64 - std::countl_zero(m.Limbs[i]);
        }
        return 0;
    }
    friend constexpr bool operator==(const Int256& a, const Int256& b) = default;
    friend constexpr std::strong_ordering operator<=>(const Int256& a, const Int256& b) {
        if (a.IsNegative() != b.IsNegative()) {
            return a.IsNegative() ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        for (int i = 3; i >= 0; --i) {
            if (a.Limbs[i] != b.Limbs[i]) {
                return a.Limbs[i] < b.Limbs[i] ? std::strong_ordering::less : std::strong_ordering::greater;
            }
        }
        return std::strong_ordering::equal;
    }
};

namespace wide {

// The magnitude as eight 32-bit digits, least significant first.
struct Digits {
    std::uint32_t D[8] = {};
    int Count = 0;  // digits up to the most significant non-zero one
};

constexpr Digits MagnitudeDigits(const Int256& v) {
    const Int256 m = v.IsNegative() ? -v : v;
    Digits digits;
    for (int i = 0; i < 4; ++i) {
        digits.D[2 * i] = static_cast<std::uint32_t>(m.Limbs[i]);
        digits.D[2 * i + 1] = static_cast<std::uint32_t>(m.Limbs[i] >> 32);
    }
    digits.Count = 8;
    while (digits.Count > 0 && digits.D[digits.Count - 1] == 0) --digits.Count;
    return digits;
}

// Quotient and remainder of two magnitudes (long division in base 2^32 with
// estimated quotient digits, corrected by at most two); v must not be zero.
constexpr void Divide(const Digits& u, const Digits& v, Digits& q, Digits& r) {
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    q = Digits{};
    r = Digits{};
    const int m = u.Count, n = v.Count;
    if (m < n) {
        r = u;
        return;
    }
    if (n == 1) {
        std::uint64_t k = 0;
        for (int j = m - 1; j >= 0; --j) {
            const std::uint64_t t = k * base + u.D[j];
            q.D[j] = static_cast<std::uint32_t>(t / v.D[0]);
            k = t - static_cast<std::uint64_t>(q.D[j]) * v.D[0];
        }
        r.D[0] = static_cast<std::uint32_t>(k);
    } else {
        // Normalised so that the divisor's top digit has its top bit set.
        const int s = std::countl_zero(v.D[n - 1]);
        std::uint32_t vn[8] = {}, un[9] = {};
        for (int i = n - 1; i > 0; --i) {
            vn[i] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(v.D[i]) << s) |
                                               (static_cast<std::uint64_t>(v.D[i - 1]) >> (32 - s)));
        }
        vn[0] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.D[0]) << s);
        un[m] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(u.D[m - 1]) >> (32 - s));
        for (int i = m - 1; i > 0; --i) {
            un[i] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(u.D[i]) << s) |
                                               (static_cast<std::uint64_t>(u.D[i - 1]) >> (32 - s)));
        }
        un[0] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(u.D[0]) << s);
        for (int j = m - n; j >= 0; --j) {
            const std::uint64_t top = (static_cast<std::uint64_t>(un[j + n]) << 32) | un[j + n - 1];
            std::uint64_t qhat = top / vn[n - 1];
            std::uint64_t rhat = top - qhat * vn[n - 1];
            while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
                --qhat;
                rhat += vn[n - 1];
                if (rhat >= base) break;
            }
            // Multiply and subtract; the borrow tells whether qhat was one too large.
            std::int64_t borrow = 0;
            for (int i = 0; i < n; ++i) {
                const std::uint64_t p = qhat * vn[i];
                const std::int64_t t = static_cast<std::int64_t>(un[i + j]) - borrow -
                                       static_cast<std::int64_t>(p & 0xFFFFFFFFu);
                un[i + j] = static_cast<std::uint32_t>(t);
                borrow = static_cast<std::int64_t>(p >> 32) - (t >> 32);
            }
            const std::int64_t t = static_cast<std::int64_t>(un[j + n]) - borrow;
            un[j + n] = static_cast<std::uint32_t>(t);
            q.D[j] = static_cast<std::uint32_t>(qhat);
            if (t < 0) {
                --q.D[j];
                std::uint64_t carry = 0;
                for (int i = 0; i < n; ++i) {
                    const std::uint64_t sum = static_cast<std::uint64_t>(un[i + j]) + vn[i] + carry;
                    un[i + j] = static_cast<std::uint32_t>(sum);
                    carry = sum >> 32;
                }
                un[j + n] = static_cast<std::uint32_t>(un[j + n] + carry);
            }
        }
        for (int i = 0; i < n; ++i) {
            r.D[i] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(un[i]) >> s) |
                                                (static_cast<std::uint64_t>(un[i + 1]) << (32 - s)));
        }
    }
    q.Count = 8;
    while (q.Count > 0 && q.D[q.Count - 1] == 0) --q.Count;
    r.Count = 8;
    while (r.Count > 0 && r.D[r.Count - 1] == 0) --r.Count;
}

constexpr Int256 FromDigits(const Digits& d) {
    Int256 v;
    for (int i = 0; i < 4; ++i) v.Limbs[i] = (static_cast<std::uint64_t>(d.D[2 * i + 1]) << 32) | d.D[2 * i];
    return v;
}

// A non-negative quotient with the given sign, saturated to the range of Int128.
constexpr Int128 Signed(const Int256& magnitude, bool negative) {
    constexpr Int128 largest = static_cast<Int128>(~UInt128{0} >> 1);
    if (!magnitude.FitsInt128() || magnitude.Low128() < 0) return negative ? -largest - 1 : largest;
    return negative ? -magnitude.Low128() : magnitude.Low128();
}

// Half a non-negative value, rounded down.
constexpr Int256 Half(const Int256& v) {
    Int256 r;
    for (int i = 0; i < 4; ++i) r.Limbs[i] = (v.Limbs[i] >> 1) | (i < 3 ? v.Limbs[i + 1] << 63 : 0);
    return r;
}

} // namespace wide

// floor(n / d), saturated to the range of Int128; 0 for d = 0.
constexpr Int128 FloorQuotient256(const Int256& n, const Int256& d) {
    if (d.IsZero()) return 0;
    const bool negative = n.IsNegative() != d.IsNegative();
    wide::Digits q, r;
    wide::Divide(wide::MagnitudeDigits(n), wide::MagnitudeDigits(d), q, r);
    Int256 magnitude = wide::FromDigits(q);
    if (negative && r.Count != 0) magnitude = magnitude + Int256(1);
    return wide::Signed(magnitude, negative);
}

// n / d to the nearest unit, halves away from zero, saturated to the range
// of Int128; 0 for d = 0.
constexpr Int128 RoundQuotient256(const Int256& n, const Int256& d) {
    if (d.IsZero()) return 0;
    const bool negative = n.IsNegative() != d.IsNegative();
    const Int256 divisor = d.IsNegative() ? -d : d;
    const Int256 numerator = (n.IsNegative() ? -n : n) + wide::Half(divisor);
    wide::Digits q, r;
    wide::Divide(wide::MagnitudeDigits(numerator), wide::MagnitudeDigits(divisor), q, r);
    return wide::Signed(wide::FromDigits(q), negative);
}

// v / 2^shift to the nearest unit, halves away from zero, saturated to the
// range of Int128 (0 < shift < 255).
constexpr Int128 RoundShift256(const Int256& v, unsigned shift) {
    Int256 divisor;
    divisor.Limbs[shift / 64] = std::uint64_t{1} << (shift % 64);
    return RoundQuotient256(v, divisor);
}

} // namespace fixedpoint::detail
