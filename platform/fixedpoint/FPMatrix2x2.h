#pragma once
#include "platform/fixedpoint/FPVector2.h"

namespace fixedpoint {

// Stored column by column: column 0 is (M00, M10), column 1 is (M01, M11).
struct FPMatrix2x2 {
    FP M00;
    FP M10;
    FP M01;
    FP M11;

    constexpr FPMatrix2x2() = default;
    constexpr FPMatrix2x2(FP m00, FP m10, FP m01, FP m11) : M00(m00), M10(m10), M01(m01), M11(m11) {}
    // From two columns.
    static constexpr FPMatrix2x2 FromColumns(const FPVector2& c0, const FPVector2& c1) {
        return {c0.X, c0.Y, c1.X, c1.Y};
    }

    // Element by index row + 2 × column (0..3); another index raises
    // corelib::IndexOutOfRangeException.
    FP& operator[](int index);
    const FP& operator[](int index) const;

    // det = (M11·M00) − (M01·M10); a zero det gives the zero matrix.
    FPMatrix2x2 Inverse() const;

    friend constexpr bool operator==(const FPMatrix2x2& a, const FPMatrix2x2& b) = default;
};

} // namespace fixedpoint
