#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/FPMatrix2x2.h"
#include "platform/fixedpoint/FPMatrix3x3.h"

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
    FP det = (M11 * M00) - (M01 * M10);
    if (det == FP::Zero) return {};
    const FP d = FP::One / det;
    return {d * M11, -(d * M10), -(d * M01), d * M00};
}

} // namespace fixedpoint
