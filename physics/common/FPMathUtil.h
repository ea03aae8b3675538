#pragma once
// Fixed-point helpers: the small solves and inverses of the joints, a
// saturating add and multiply, and angle, direction and interpolation
// conveniences for the game code. Every product and quotient rounds on its
// own, so operand order and the place of each negation are part of the result.
#include <cstdint>

#include "physics/common/FixedPoint.h"

namespace physics {

class FPMathUtil {
public:
    static constexpr FP _0_48 = FP::FromRaw(31457);
    // One raw unit above the converted decimal 0.235 (raw 15400).
    static constexpr FP _0_235 = FP::FromRaw(15401);

    // Linear algebra of the joints. A zero determinant gives zeros throughout.
    static FPVector2 Col(const FPMatrix2x2& mat, int index);
    static FPVector3 Col(const FPMatrix3x3& mat, int index);
    static void SetZero(FPMatrix2x2& mat);
    static FPVector2 Solve(const FPMatrix2x2& mat, const FPVector2& b);
    static FPVector2 Solve22(const FPMatrix3x3& mat, const FPVector2& b);
    static FPVector3 Solve33(const FPMatrix3x3& mat, const FPVector3& b);
    // Inverse of the upper-left 2x2 block; row 2 and column 2 of mat are 0.
    static void GetInverse22(const FPMatrix3x3& src, FPMatrix3x3& mat);
    // Inverse of a symmetric matrix: only the upper triangle enters, apart
    // from the determinant.
    static void GetSymInverse33(const FPMatrix3x3& src, FPMatrix3x3& m);
    static FPVector2 Abs(const FPVector2& value);

    // Saturating arithmetic.
    static FP SafeAdd(const FP& x, const FP& y);
    static FP SafeMul(const FP& x, const FP& y);
    static std::int64_t AddOverflowHelper(std::int64_t x, std::int64_t y, bool& overflow);

    // Angles: names with Rad take or give radians, the others degrees.
    static FP RadAngleFromDirection(const FPVector2& normal);
    static FP AngleFromDirection(const FPVector2& normal);
    static FPVector2 DirectionFromRadAngle(FP rad);
    static FPVector2 DirectionFromAngle(FP angle);
    static FP AngleFromRotation(const FPQuaternion& rotation);
    static FPQuaternion RotationFromAngle(FP angle);
    static FPVector2 DirectionFromRotation(const FPQuaternion& rotation);
    static FPQuaternion RotationFromDirection(const FPVector2& normal);
    static FPVector2 RadRotate(const FPVector2& vector, FP rad);
    static FPVector2 Rotate(const FPVector2& vector, std::int64_t cs, std::int64_t sn);
    static FPVector2 Rotate(const FPVector2& vector, FP angle);
    static FPVector2 RadRotateAroundPoint(const FPVector2& vector, const FPVector2& center, FP angle);

    static FP Square(FP x);
    static void Swap(FP& a, FP& b);
    static void Swap(int& a, int& b);
    static void SwapIf(int& a, int& b, bool condition);
    static FPVector2 Reflect(const FPVector2& vector, const FPVector2& normal);
    static bool IsNoramalized(const FPVector2& vector);
    static bool IsZero(const FPVector2& vector2);

    static int Popcount(int value);
    static int Popcount(std::uint64_t value);
    static int PopcountLoop(std::uint64_t value);
    static int Cap(int value, int max);
    static int Clamp(int min, int max, int value);
    static bool Assign(int& target, int value);
    static int ToOneMinusOne(bool value);
    static int ToOneZero(bool value);
    // A divisor of 0 raises corelib::ArgumentOutOfRangeException naming "divisor".
    static int WrappingModulo(int divident, int divisor);

    static FP Distance(FP a, FP b);
    static FP LerpAngle(FP a, FP b, FP t);
    static FP InverseLerp(FP min, FP max, FP value);
    static FP ClampedInverseLerp(FP min, FP max, FP value);
    static FP Remap(FP sourceRangeMin, FP sourceRangeMax, FP destinationRangeMin, FP destinationRangeMax, FP value);
    static FP RampLerp(FP min0, FP min1, FP max0, FP max1, FP value);
    static FP PointSideOfLine(const FPVector2& linePoint1, const FPVector2& linePoint2, const FPVector2& point);
    static FP DistancePointLineSegment(const FPVector2& a, const FPVector2& b, const FPVector2& p);
    // Into [0, 180] degrees, 180 included.
    static FP NormalizeAngle_0_180(FP angle);
    // Into [0, 360) degrees.
    static FP SmallestPositiveAngle(FP angle);
    static FP VerticalAngle(FP angle);
    static FP VerticalAngle(const FPVector2& direction);
    static FP FlipRadAngle(FP angle);
    static FPVector2 Move(const FPVector2& start, const FPVector2& end, FP maxDistance);
    // Only an increase is limited; a decrease of any size is taken whole.
    static FP Move(FP start, FP end, FP maxDistance);

    // Critically damped smoothing toward target; currentVelocity is updated.
    static FP SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP deltaTime);
    static FP SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP deltaTime, FP maxSpeed);
    static FPVector2 SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                FP smoothTime, FP deltaTime);
    static FPVector2 SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                FP smoothTime, FP deltaTime, FP maxSpeed);
    static FPVector2 SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                const FPVector2& smoothTime, FP deltaTime);
    static FPVector2 SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                const FPVector2& smoothTime, FP deltaTime, FP maxSpeed);
    static FPVector3 SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                FP smoothTime, FP deltaTime);
    static FPVector3 SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                FP smoothTime, FP deltaTime, FP maxSpeed);
    static FPVector3 SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                const FPVector3& smoothTime, FP deltaTime);
    static FPVector3 SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                const FPVector3& smoothTime, FP deltaTime, FP maxSpeed);
};

} // namespace physics
