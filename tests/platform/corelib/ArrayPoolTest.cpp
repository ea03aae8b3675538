/*
 * Pins down how the array pool picks lengths, hands arrays out again and refuses ones it did not
 * make. The tests work on one shared pool, so arrays returned by one test remain there for the
 * next.
 */
#include <gtest/gtest.h>

#include "platform/corelib/ArrayPool.h"
#include "platform/corelib/Exceptions.h"

namespace {
// An element type of its own, so that no other test shares this pool.
struct Slot {
    int Value = 0;
};
using Pool = corelib::ArrayPool<Slot>;
} // namespace

TEST(ArrayPool, RoundsUpToSixteenTimesAPowerOfTwo) {
    // The cases sit on both sides of the class borders: 16 stays 16 while 17 moves up to 32.
    const std::pair<int, std::size_t> cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 128}, {1024, 1024}, {1025, 2048}};
    for (const auto& [wanted, length] : cases) {
        EXPECT_EQ(Pool::RoundedLength(wanted), length) << wanted;
    }
    EXPECT_THROW((void)Pool::RoundedLength(-1), corelib::ArgumentOutOfRangeException);
    EXPECT_THROW((void)Pool::Shared().Rent(-1), corelib::ArgumentOutOfRangeException);
}

TEST(ArrayPool, ReusesReturnedArraysNewestFirst) {
    Pool& pool = Pool::Shared();
    // 20 and 30 both round up to 32, so the two arrays share a size class and either could serve
    // the later requests for 32 and 17.
    auto a = pool.Rent(20);
    auto b = pool.Rent(30);
    ASSERT_EQ(a.size(), 32u);
    ASSERT_NE(a.data(), b.data());
    a[0].Value = 7;
    pool.Return(a);
    pool.Return(b);
    auto first = pool.Rent(32);
    auto second = pool.Rent(17);
    EXPECT_EQ(first.data(), b.data());
    EXPECT_EQ(second.data(), a.data());
    EXPECT_EQ(second[0].Value, 7);  // not cleared unless asked
    // Another size class does not hand out these arrays.
    auto other = pool.Rent(64);
    EXPECT_NE(other.data(), a.data());
    pool.Return(other);
    pool.Return(second, true);
    EXPECT_EQ(second[0].Value, 0);
    pool.Return(first);
}

TEST(ArrayPool, RejectsForeignArrays) {
    Slot local[20];
    // Neither 20 nor 8 is a length the pool hands out, whereas an empty span is accepted quietly.
    EXPECT_THROW(Pool::Shared().Return(std::span<Slot>(local, 20)), corelib::ArgumentException);
    EXPECT_THROW(Pool::Shared().Return(std::span<Slot>(local, 8)), corelib::ArgumentException);
    EXPECT_NO_THROW(Pool::Shared().Return(std::span<Slot>()));
}
