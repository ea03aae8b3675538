#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <tuple>

#include "physics/dynamics/ContactPairSet.h"

using physics::ContactPairSet;
using physics::Fixture;

namespace {

// Stand-ins for fixtures: the set only hashes and compares their addresses.
std::array<char, 8> g_fixtures;
const Fixture* F(int i) { return reinterpret_cast<const Fixture*>(&g_fixtures[static_cast<std::size_t>(i)]); }

using Key = std::tuple<int, int, int, int>;  // fixture, child, fixture, child; the smaller child first
Key Normal(int fa, int ia, int fb, int ib) {
    return std::tie(fa, ia) <= std::tie(fb, ib) ? Key{fa, ia, fb, ib} : Key{fb, ib, fa, ia};
}

} // namespace

// Random inserts and erases against an ordered set, with enough pairs that
// runs of probes wrap around the table and erasures shift entries back.
TEST(ContactPairSetTest, AgreesWithAnOrderedSetThroughInsertsAndErasures) {
    ContactPairSet set;
    std::set<Key> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> fixture(0, 7);
    std::uniform_int_distribution<int> child(0, 9);
    for (int round = 0; round < 20000; ++round) {
        const int fa = fixture(random);
        const int ia = child(random);
        const int fb = fixture(random);
        const int ib = child(random);
        const Key key = Normal(fa, ia, fb, ib);
        const bool present = reference.count(key) == 1;
        ASSERT_EQ(set.Contains(F(fa), ia, F(fb), ib), present) << "round " << round;
        ASSERT_EQ(set.Contains(F(fb), ib, F(fa), ia), present) << "round " << round;
        if (present) {
            set.Erase(F(fb), ib, F(fa), ia);
            reference.erase(key);
        } else if (reference.size() < 200) {
            set.Reserve(reference.size() + 1);
            set.Insert(F(fa), ia, F(fb), ib);
            reference.insert(key);
        }
        ASSERT_EQ(set.Count(), reference.size());
    }
    for (int fa = 0; fa < 8; ++fa) {
        for (int ia = 0; ia < 10; ++ia) {
            for (int fb = 0; fb < 8; ++fb) {
                for (int ib = 0; ib < 10; ++ib) {
                    ASSERT_EQ(set.Contains(F(fa), ia, F(fb), ib), reference.count(Normal(fa, ia, fb, ib)) == 1);
                }
            }
        }
    }
    set.Erase(F(0), 0, F(1), 99);  // absent: nothing changes
    EXPECT_EQ(set.Count(), reference.size());
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_FALSE(set.Contains(F(0), 0, F(0), 1));
}
