#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/FPMatrix2x2.h"
#include "platform/fixedpoint/FPMatrix3x3.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

namespace {
constexpr FP FPMatrix2x2::*kElements2[] = {&FPMatrix2x2::M00, &FPMatrix2x2::M10, &FPMatrix2x2::M01,
                                            &FPMatrix2x2::M11};
constexpr FP FPMatrix3x3::*kElements3[] = {&FPMatrix3x3::M00, &FPMatrix3x3::M10, &FPMatrix3x3::M20,
                                            &FPMatrix3x3::M01, &FPMatrix3x3::M11, &FPMatrix3x3::M21,
                                            &FPMatrix3x3::M02, &FPMatrix3x3::M12, &FPMatrix3x3::M22};

// The index is compared unsigned, so a negative index is out of range too.
FP& ElementAt(FPMatrix2x2& m, int index, unsigned) {
    if (static_cast<unsigned>(index) >= 4u) throw corelib::IndexOutOfRangeException();
    return m.*kElements2[index];
}
FP& ElementAt(FPMatrix3x3& m, int index, unsigned) {
    if (static_cast<unsigned>(index) >= 9u) throw corelib::IndexOutOfRangeException();
    return m.*kElements3[index];
}
} // namespace

FP& FPMatrix2x2::operator[](int index) { return ElementAt(*this, index, 4); }
const FP& FPMatrix2x2::operator[](int index) const {
    return ElementAt(const_cast<FPMatrix2x2&>(*this), index, 4);
}
FP& FPMatrix3x3::operator[](int index) { return ElementAt(*this, index, 9); }
const FP& FPMatrix3x3::operator[](int index) const {
    return ElementAt(const_cast<FPMatrix3x3&>(*this), index, 9);
}

FPMatrix2x2 FPMatrix2x2::Inverse() const {
    // Each element times the exact 1/det, from the determinant's unrounded
    // products: the fixed-point reciprocal keeps only about log2(2^32 / det)
    // bits, and the rounded determinant of small entries only a few. Every
    // element rounds toward minus infinity as the product would, before its
    // negation. A zero determinant gives the zero matrix. The products of two
    // raw values, and their difference, fit in 128 bits.
    const detail::Int128 wide = static_cast<detail::Int128>(M11.RawValue) * M00.RawValue -
                                static_cast<detail::Int128>(M01.RawValue) * M10.RawValue;
    if (wide == 0) return {};
    const auto times = [wide](FP x) {
        return FP::FromRaw(detail::FloorQuotient(static_cast<detail::Int128>(x.RawValue) << 32, wide));
    };
    return {times(M11), -times(M10), -times(M01), times(M00)};
}

} // namespace fixedpoint
