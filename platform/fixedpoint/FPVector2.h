/*
 * Two-component arithmetic on fixed-point values: operators return new vectors, and the compound
 * forms assign such a result back. Component operations go through FP, so its rounding applies at
 * each step. Length and Distance take the root of a sum of already rounded squares, whereas the
 * static Normalize works on the raw integers and keeps its precision for tiny vectors.
 */
#pragma once
#include "platform/fixedpoint/FP.h"

namespace fixedpoint {

struct FPVector2 {
    FP X;
    FP Y;

    constexpr FPVector2() = default;
    constexpr FPVector2(FP x, FP y) : X(x), Y(y) {}

    // Only declared here because the type is still incomplete; the constexpr definition follows
    // the struct.
    static const FPVector2 Zero;

    friend constexpr FPVector2 operator+(const FPVector2& a, const FPVector2& b) { return {a.X + b.X, a.Y + b.Y}; }
    friend constexpr FPVector2 operator-(const FPVector2& a, const FPVector2& b) { return {a.X - b.X, a.Y - b.Y}; }
    friend constexpr FPVector2 operator-(const FPVector2& a) { return {-a.X, -a.Y}; }
    friend constexpr FPVector2 operator*(const FPVector2& a, FP s) { return {a.X * s, a.Y * s}; }
    friend constexpr FPVector2 operator*(FP s, const FPVector2& a) { return {s * a.X, s * a.Y}; }
    friend constexpr FPVector2 operator/(const FPVector2& a, FP s) { return {a.X / s, a.Y / s}; }
    friend constexpr FPVector2 operator*(const FPVector2& a, int n) { return {a.X * n, a.Y * n}; }
    friend constexpr FPVector2 operator*(int n, const FPVector2& a) { return {a.X * n, a.Y * n}; }
    friend constexpr FPVector2 operator/(const FPVector2& a, int n) { return {a.X / n, a.Y / n}; }
    // The full result is built before the assignment, so v += v works, and s below may be a
    // component of v itself.
    constexpr FPVector2& operator+=(const FPVector2& b) { return *this = *this + b; }
    constexpr FPVector2& operator-=(const FPVector2& b) { return *this = *this - b; }
    constexpr FPVector2& operator*=(FP s) { return *this = *this * s; }
    constexpr FPVector2& operator/=(FP s) { return *this = *this / s; }
    friend constexpr bool operator==(const FPVector2& a, const FPVector2& b) = default;

    // (X·X) + (Y·Y)
    constexpr FP LengthSquared() const { return (X * X) + (Y * Y); }
    // Square root of LengthSquared().
    FP Length() const;
    // Replaces this vector by its unit vector (zero stays zero).
    void Normalize() { *this = Normalize(*this); }

    // (a.X·b.X) + (a.Y·b.Y)
    static constexpr FP Dot(const FPVector2& a, const FPVector2& b) { return (a.X * b.X) + (a.Y * b.Y); }
    // Each square is rounded before the sum: a difference of raw 100 gives 10000 / 65536, which
    // becomes 0, so very close points can have distance 0.
    static constexpr FP DistanceSquared(const FPVector2& a, const FPVector2& b) {
        const FP dx = a.X - b.X;
        const FP dy = a.Y - b.Y;
        return (dx * dx) + (dy * dy);
    }
    static FP Distance(const FPVector2& a, const FPVector2& b);
    // Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
    static constexpr FPVector2 Min(const FPVector2& a, const FPVector2& b) {
        return {a.X < b.X ? a.X : b.X, a.Y < b.Y ? a.Y : b.Y};
    }
    static constexpr FPVector2 Max(const FPVector2& a, const FPVector2& b) {
        return {a.X > b.X ? a.X : b.X, a.Y > b.Y ? a.Y : b.Y};
    }
    // The unit vector along v, computed exactly in 128-bit integers; zero gives zero.
    static FPVector2 Normalize(const FPVector2& v);

    std::string ToString() const;
};

inline constexpr FPVector2 FPVector2::Zero = FPVector2();

} // namespace fixedpoint
