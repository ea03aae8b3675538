/*
 * Three-component fixed-point arithmetic in which each operator builds a new vector from FP
 * operations on X, Y and Z. Dot and Cross round every product to FP before adding or subtracting,
 * so small products can vanish. The struct offers no length or normalization.
 */
#pragma once
#include "platform/fixedpoint/FP.h"

namespace fixedpoint {

struct FPVector3 {
    FP X;
    FP Y;
    FP Z;

    constexpr FPVector3() = default;
    constexpr FPVector3(FP x, FP y, FP z) : X(x), Y(y), Z(z) {}

    // Defined after the struct, since a constexpr object of this type needs it complete.
    static const FPVector3 Zero;

    friend constexpr FPVector3 operator+(const FPVector3& a, const FPVector3& b) {
        return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
    }
    friend constexpr FPVector3 operator-(const FPVector3& a, const FPVector3& b) {
        return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
    }
    friend constexpr FPVector3 operator-(const FPVector3& a) { return {-a.X, -a.Y, -a.Z}; }
    friend constexpr FPVector3 operator*(const FPVector3& a, FP s) { return {a.X * s, a.Y * s, a.Z * s}; }
    friend constexpr FPVector3 operator*(FP s, const FPVector3& a) { return {s * a.X, s * a.Y, s * a.Z}; }
    friend constexpr FPVector3 operator/(const FPVector3& a, FP s) { return {a.X / s, a.Y / s, a.Z / s}; }
    friend constexpr FPVector3 operator*(const FPVector3& a, int n) { return {a.X * n, a.Y * n, a.Z * n}; }
    friend constexpr FPVector3 operator*(int n, const FPVector3& a) { return {a.X * n, a.Y * n, a.Z * n}; }
    friend constexpr FPVector3 operator/(const FPVector3& a, int n) { return {a.X / n, a.Y / n, a.Z / n}; }
    // The sum is complete before this vector is written, so b may be this same vector.
    constexpr FPVector3& operator+=(const FPVector3& b) { return *this = *this + b; }
    constexpr FPVector3& operator-=(const FPVector3& b) { return *this = *this - b; }
    friend constexpr bool operator==(const FPVector3& a, const FPVector3& b) = default;

    // (a.X·b.X) + (a.Y·b.Y) + (a.Z·b.Z)
    static constexpr FP Dot(const FPVector3& a, const FPVector3& b) {
        return (a.X * b.X) + (a.Y * b.Y) + (a.Z * b.Z);
    }
    // (a.Y·b.Z − a.Z·b.Y, a.Z·b.X − a.X·b.Z, a.X·b.Y − a.Y·b.X)
    static constexpr FPVector3 Cross(const FPVector3& a, const FPVector3& b) {
        // Order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them gives (0, 0,
        // −1).
        return {(a.Y * b.Z) - (a.Z * b.Y), (a.Z * b.X) - (a.X * b.Z), (a.X * b.Y) - (a.Y * b.X)};
    }

    // The body is in FPVector2.cpp, next to the two-component version.
    std::string ToString() const;
};

inline constexpr FPVector3 FPVector3::Zero = FPVector3();

} // namespace fixedpoint
