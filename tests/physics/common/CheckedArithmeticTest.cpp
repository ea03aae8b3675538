// The checked-arithmetic build stops where a product leaves 64 bits or a
// square root is taken of a negative number, and names the caller's line.
#include <gtest/gtest.h>

#include "physics/common/FixedPoint.h"
#include "physics/common/MathUtils.h"

namespace physics {
namespace {

#ifdef VIREO_CHECKED_ARITHMETIC
FP Square(FP x) { return x * x; }

TEST(CheckedArithmeticTest, AWrappingProductStopsNamingItsCaller) {
    const FP wide = FP::FromRaw(std::int64_t{46341} << 16);
    EXPECT_DEATH((void)Square(wide), "product of raw 3037003776 and raw 3037003776\n.*called from .*CheckedArithmeticTest.cpp:[0-9]+");
    EXPECT_DEATH((void)MathUtils::MulRound(wide, wide), "called from .*MathUtils.h");
    EXPECT_DEATH((void)(FP::FromRaw(std::int64_t{1} << 47) / FP::One), "quotient dividend");
    EXPECT_DEATH((void)FPMath::Sqrt(FP::FromRaw(-1)), "square root of raw -1");
}

TEST(CheckedArithmeticTest, ProductsThatFitPassUnchanged) {
    const FP largest = FP::FromRaw(std::int64_t{46340} << 16);
    EXPECT_EQ((largest * largest).RawValue, (std::int64_t{46340} * 46340) << 16);
    EXPECT_EQ((FP::FromRaw(-3) * FP::Half).RawValue, -2);
}
#else
TEST(CheckedArithmeticTest, OnlyInTheCheckedBuild) { GTEST_SKIP() << "built without VIREO_CHECKED_ARITHMETIC"; }
#endif

} // namespace
} // namespace physics
