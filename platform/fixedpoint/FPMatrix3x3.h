#pragma once
#include "platform/fixedpoint/FPVector3.h"

namespace fixedpoint {

// Stored column by column; Mrc is row r, column c.
struct FPMatrix3x3 {
    FP M00;
    FP M10;
    FP M20;
    FP M01;
    FP M11;
    FP M21;
    FP M02;
    FP M12;
    FP M22;

    constexpr FPMatrix3x3() = default;
    static constexpr FPMatrix3x3 FromColumns(const FPVector3& c0, const FPVector3& c1, const FPVector3& c2) {
        FPMatrix3x3 m;
        m.M00 = c0.X; m.M10 = c0.Y; m.M20 = c0.Z;
        m.M01 = c1.X; m.M11 = c1.Y; m.M21 = c1.Z;
        m.M02 = c2.X; m.M12 = c2.Y; m.M22 = c2.Z;
        return m;
    }

    // Element by index row + 3 × column (0..8); another index raises
    // corelib::IndexOutOfRangeException.
    FP& operator[](int index);
    const FP& operator[](int index) const;

    friend constexpr bool operator==(const FPMatrix3x3& a, const FPMatrix3x3& b) = default;
};

} // namespace fixedpoint
