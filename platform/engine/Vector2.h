#pragma once
// Screen and layout coordinates of the user interface (floating point: never a
// simulation quantity).

namespace engine {

struct Vector2 {
    float X = 0.0f;
    float Y = 0.0f;

    friend Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.X + b.X, a.Y + b.Y}; }
    friend Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.X - b.X, a.Y - b.Y}; }
    friend Vector2 operator*(const Vector2& a, float s) { return {a.X * s, a.Y * s}; }
    friend bool operator==(const Vector2& a, const Vector2& b) = default;
    float SqrMagnitude() const { return X * X + Y * Y; }
};

} // namespace engine
