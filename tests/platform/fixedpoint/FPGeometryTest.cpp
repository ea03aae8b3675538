#include <gtest/gtest.h>

#include <limits>

#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/FPMatrix2x2.h"
#include "platform/fixedpoint/FPMatrix3x3.h"
#include "platform/fixedpoint/FPVector2.h"
#include "platform/fixedpoint/FPVector3.h"

using fixedpoint::FP;
using fixedpoint::FPMatrix2x2;
using fixedpoint::FPMatrix3x3;
using fixedpoint::FPVector2;
using fixedpoint::FPVector3;

namespace {
FP Raw(std::int64_t raw) { return FP::FromRaw(raw); }
} // namespace

TEST(FPVector, QuotientDividesEachComponentOnItsOwn) {
    // 3 / 3 is exactly 1; multiplying by the rounded reciprocal would give raw 65535.
    const FPVector2 v = FPVector2(FP(3), Raw(-7)) / FP(3);
    EXPECT_EQ(v.X.RawValue, 65536);
    EXPECT_EQ(v.Y.RawValue, -2);  // (-7 << 16) / 196608 truncates toward zero
    const FPVector3 w = FPVector3(FP(3), FP(6), Raw(1)) / FP(3);
    EXPECT_EQ(w, FPVector3(FP(1), FP(2), Raw(0)));
}

TEST(FPVector, ProductsAndLengths) {
    const FPVector2 a(Raw(-1), Raw(1));
    // Each component product rounds toward minus infinity on its own.
    EXPECT_EQ(a * Raw(1), FPVector2(Raw(-1), Raw(0)));
    EXPECT_EQ(Raw(1) * a, FPVector2(Raw(-1), Raw(0)));
    EXPECT_EQ(FPVector2::Dot(a, FPVector2(Raw(1), Raw(1))).RawValue, -1);
    EXPECT_EQ(FPVector2(FP(3), FP(4)).LengthSquared(), FP(25));
    EXPECT_EQ(FPVector2(FP(3), FP(4)).Length(), FP(5));
    EXPECT_EQ(FPVector2::DistanceSquared(FPVector2(FP(1), FP(1)), FPVector2(FP(4), FP(5))), FP(25));
    EXPECT_EQ(FPVector2::Distance(FPVector2(FP(1), FP(1)), FPVector2(FP(4), FP(5))), FP(5));
    EXPECT_EQ(FPVector2::Min(FPVector2(FP(1), FP(5)), FPVector2(FP(2), FP(-5))), FPVector2(FP(1), FP(-5)));
    EXPECT_EQ(FPVector2::Max(FPVector2(FP(1), FP(5)), FPVector2(FP(2), FP(-5))), FPVector2(FP(2), FP(5)));
    EXPECT_EQ(FPVector2(FP(3), FP(-4)) * 2, FPVector2(FP(6), FP(-8)));
    EXPECT_EQ(FPVector2(Raw(7), Raw(-7)) / 2, FPVector2(Raw(3), Raw(-3)));
}

TEST(FPVector, Vector3DotAndCross) {
    const FPVector3 x(FP(1), FP(0), FP(0));
    const FPVector3 y(FP(0), FP(1), FP(0));
    EXPECT_EQ(FPVector3::Cross(x, y), FPVector3(FP(0), FP(0), FP(1)));
    EXPECT_EQ(FPVector3::Cross(y, x), FPVector3(FP(0), FP(0), FP(-1)));
    EXPECT_EQ(FPVector3::Dot(FPVector3(FP(1), FP(2), FP(3)), FPVector3(FP(4), FP(5), FP(6))), FP(32));
}

TEST(FPVector, NormalizeInPlace) {
    FPVector2 v(FP(3), FP(4));
    v.Normalize();
    EXPECT_EQ(v, FPVector2(Raw(39321), Raw(52428)));
    FPVector2 zero;
    zero.Normalize();
    EXPECT_EQ(zero, FPVector2::Zero);
}

// Along an axis the unit vector is exact, for short vectors and for those
// long enough to be normalised without the extra length bits.
TEST(FPVector, NormalizeAlongAnAxisIsExactlyUnit) {
    const std::int64_t lengths[] = {1, 3, 65536, 123456789, std::int64_t{1} << 48, std::int64_t{1} << 62,
                                    std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t l : lengths) {
        EXPECT_EQ(FPVector2::Normalize({Raw(l), Raw(0)}), FPVector2(FP::One, FP::Zero)) << l;
        EXPECT_EQ(FPVector2::Normalize({Raw(-l), Raw(0)}), FPVector2(-FP::One, FP::Zero)) << l;
        EXPECT_EQ(FPVector2::Normalize({Raw(0), Raw(l)}), FPVector2(FP::Zero, FP::One)) << l;
        EXPECT_EQ(FPVector2::Normalize({Raw(0), Raw(-l)}), FPVector2(FP::Zero, -FP::One)) << l;
    }
    EXPECT_EQ(FPVector2::Normalize({FP::MinValue, Raw(0)}), FPVector2(-FP::One, FP::Zero));
    EXPECT_EQ(FPVector2::Normalize({Raw(0), FP::MinValue}), FPVector2(FP::Zero, -FP::One));
}

TEST(FPMatrix, IndexersFollowColumnOrder) {
    FPMatrix2x2 m(Raw(1), Raw(2), Raw(3), Raw(4));  // M00, M10, M01, M11
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i].RawValue, i + 1);
    m[2] = Raw(30);
    EXPECT_EQ(m.M01.RawValue, 30);
    EXPECT_EQ(FPMatrix2x2::FromColumns({Raw(1), Raw(2)}, {Raw(3), Raw(4)}), FPMatrix2x2(Raw(1), Raw(2), Raw(3), Raw(4)));

    FPMatrix3x3 n = FPMatrix3x3::FromColumns({Raw(0), Raw(1), Raw(2)}, {Raw(3), Raw(4), Raw(5)}, {Raw(6), Raw(7), Raw(8)});
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) EXPECT_EQ(n[row + 3 * col].RawValue, row + 3 * col);
    }
    EXPECT_EQ(n.M12.RawValue, 7);
    n[5] = Raw(50);
    EXPECT_EQ(n.M21.RawValue, 50);
}

TEST(FPMatrix, IndexOutsideTheMatrixIsAnError) {
    FPMatrix2x2 m;
    const FPMatrix2x2& cm = m;
    FPMatrix3x3 n;
    const FPMatrix3x3& cn = n;
    for (const int index : {-1, 4, 1 << 30}) {
        EXPECT_THROW((void)m[index], corelib::IndexOutOfRangeException) << index;
        EXPECT_THROW((void)cm[index], corelib::IndexOutOfRangeException) << index;
    }
    for (const int index : {-1, 9, -9}) {
        EXPECT_THROW((void)n[index], corelib::IndexOutOfRangeException) << index;
        EXPECT_THROW((void)cn[index], corelib::IndexOutOfRangeException) << index;
    }
    EXPECT_EQ(m, FPMatrix2x2());
    EXPECT_EQ(n, FPMatrix3x3());
}

TEST(FPMatrix, Inverse2x2) {
    EXPECT_EQ(FPMatrix2x2(FP(1), FP(2), FP(2), FP(4)).Inverse(), FPMatrix2x2());
    EXPECT_EQ(FPMatrix2x2(FP(2), FP(0), FP(0), FP(4)).Inverse(), FPMatrix2x2(Raw(32768), Raw(0), Raw(0), Raw(16384)));
    // det = 6 units and one raw unit squared; each element is the product
    // with the exact 1/det, rounded toward minus infinity: 2/6 and 3/6 just
    // below raw 21845.33 and 32768. The off-diagonal terms negate the rounded
    // products: -(d·raw 1) is 0 and -(d·raw -1) is 1.
    EXPECT_EQ(FPMatrix2x2(FP(3), Raw(1), Raw(-1), FP(2)).Inverse(), FPMatrix2x2(Raw(21845), Raw(0), Raw(1), Raw(32767)));
    // Columns (2, raw -1) and (raw -1, 1): det is a power of two, so every
    // element is the one the fixed-point reciprocal gives.
    EXPECT_EQ(FPMatrix2x2::FromColumns({FP(2), Raw(-1)}, {Raw(-1), FP(1)}).Inverse(),
              FPMatrix2x2(Raw(32768), Raw(1), Raw(1), Raw(65536)));
    // A determinant far above one (light bodies) and far below (heavy ones)
    // keep their precision: diag(1000, 2000) and diag(raw 200, raw 400).
    EXPECT_EQ(FPMatrix2x2(FP(1000), FP(0), FP(0), FP(2000)).Inverse(), FPMatrix2x2(Raw(65), Raw(0), Raw(0), Raw(32)));
    EXPECT_EQ(FPMatrix2x2(Raw(200), FP(0), FP(0), Raw(400)).Inverse(),
              FPMatrix2x2(Raw(21474836), Raw(0), Raw(0), Raw(10737418)));
}

// Entries beyond 2^47 raw, whose products leave 128 bits: (a, b; b, c) with a
// = b - 2^16 and c = b + 2^16 raw has the determinant -2^32 raw squared, so
// its inverse is exactly (-c, b; b, -a) raw.
TEST(FPMatrix, Inverse2x2OfLargeEntries) {
    for (const std::int64_t b : {std::int64_t{1} << 48, std::int64_t{3} << 50, -(std::int64_t{5} << 55)}) {
        const FP a = Raw(b - 65536), c = Raw(b + 65536);
        EXPECT_EQ(FPMatrix2x2(a, Raw(b), Raw(b), c).Inverse(), FPMatrix2x2(-c, Raw(b), Raw(b), -a)) << b;
    }
}
