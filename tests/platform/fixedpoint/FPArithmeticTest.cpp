#include <gtest/gtest.h>

#include "platform/fixedpoint/FP.h"

using fixedpoint::FP;

TEST(FPArithmetic, ProductRoundsTowardMinusInfinity) {
    EXPECT_EQ((FP::FromRaw(1) * FP::FromRaw(1)).RawValue, 0);
    EXPECT_EQ((FP::FromRaw(-1) * FP::FromRaw(1)).RawValue, -1);
    EXPECT_EQ((FP::FromRaw(3) * FP::FromRaw(32768)).RawValue, 1);
    EXPECT_EQ((FP::FromRaw(-3) * FP::FromRaw(32768)).RawValue, -2);
}
