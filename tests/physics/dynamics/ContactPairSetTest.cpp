#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <tuple>

#include "physics/dynamics/ContactPairSet.h"
#include "physics/dynamics/FixtureProxy.h"

using physics::ContactPairSet;
using physics::FixtureProxy;

namespace {

// Eight fixtures of ten children each; the set only hashes and compares the
// proxy records' addresses.
std::array<std::array<FixtureProxy, 10>, 8> g_proxies;
const FixtureProxy* P(int fixture, int child) {
    return &g_proxies[static_cast<std::size_t>(fixture)][static_cast<std::size_t>(child)];
}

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
        ASSERT_EQ(set.Contains(P(fa, ia), P(fb, ib)), present) << "round " << round;
        ASSERT_EQ(set.Contains(P(fb, ib), P(fa, ia)), present) << "round " << round;
        if (present) {
            set.Erase(P(fb, ib), P(fa, ia));
            reference.erase(key);
        } else if (reference.size() < 200) {
            set.Reserve(reference.size() + 1);
            set.Insert(P(fa, ia), P(fb, ib));
            reference.insert(key);
        }
        ASSERT_EQ(set.Count(), reference.size());
    }
    for (int fa = 0; fa < 8; ++fa) {
        for (int ia = 0; ia < 10; ++ia) {
            for (int fb = 0; fb < 8; ++fb) {
                for (int ib = 0; ib < 10; ++ib) {
                    ASSERT_EQ(set.Contains(P(fa, ia), P(fb, ib)), reference.count(Normal(fa, ia, fb, ib)) == 1);
                }
            }
        }
    }
    const FixtureProxy stranger;
    set.Erase(P(0, 0), &stranger);  // absent: nothing changes
    EXPECT_EQ(set.Count(), reference.size());
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_FALSE(set.Contains(P(0, 0), P(0, 1)));
}
