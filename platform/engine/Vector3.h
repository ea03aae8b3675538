#pragma once
// Scene placement (position and scale) of objects.

namespace engine {

struct Vector3 {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    friend Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
    friend Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
    friend bool operator==(const Vector3& a, const Vector3& b) = default;
    // Component-wise product and quotient, for scales.
    static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.X * b.X, a.Y * b.Y, a.Z * b.Z}; }
    static Vector3 Divide(const Vector3& a, const Vector3& b) {
        return {b.X != 0.0f ? a.X / b.X : 0.0f, b.Y != 0.0f ? a.Y / b.Y : 0.0f, b.Z != 0.0f ? a.Z / b.Z : 0.0f};
    }
};

} // namespace engine
