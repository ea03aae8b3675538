// What the traffic costs in datagrams, which a phone's radio pays for: a
// receiver answers what it got by the tick in one datagram, acknowledgements
// ride with data, and slow game traffic needs no more than a message and its
// answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/kcp/KcpPair.h"
#include "tests/platform/kcp/KcpStream.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Messages of 1 B to 3 fragments, queued a few at a time.
Stream Bulk(ikcpcb* from, ikcpcb* to, std::uint32_t base, std::uint64_t seed) {
    Stream s{from, to, 1376, {}, 0, 0};
    Rng rng(seed);
    for (std::uint32_t i = 0; i < 1000; ++i) {
        s.messages.push_back(MakeMessage(base + i, 1 + rng.Below(3 * 1376)));
    }
    return s;
}

LinkConditions Clean() {
    LinkConditions c;
    c.delayMs = 5;
    return c;
}

TEST(KcpTrafficTest, TheReceiverOfAOneWayTransferSendsAtMostOneDatagramATick) {
    KcpPair pair(Game(), Clean(), 1);
    Stream ab = Bulk(pair.A(), pair.B(), 0, 2);
    Stream none{pair.B(), pair.A(), 1376, {}, 0, 0};
    while (pair.Now() < 600'000 && ab.received < ab.messages.size()) {
        Pump(ab);
        Pump(none);  // B sends nothing, but A takes whatever arrives
        ASSERT_FALSE(HasFatalFailure());
        pair.Tick();
    }
    ASSERT_EQ(ab.received, ab.messages.size());
    const std::uint64_t ticks = pair.Now() / 10 + 1;
    EXPECT_LE(pair.EndB().datagrams, ticks) << "in " << pair.Now() << " ms; A sent " << pair.EndA().datagrams;
}

struct BulkCase {
    std::string name;
    LinkConditions link;
    std::uint64_t percent;  // the most datagrams without data (news of gaps goes between ticks)
};

std::ostream& operator<<(std::ostream& os, const BulkCase& c) { return os << c.name; }

class KcpBulkTest : public ::testing::TestWithParam<BulkCase> {};

TEST_P(KcpBulkTest, AcknowledgementsRideWithData) {
    KcpPair pair(Game(), GetParam().link, 3);
    Stream ab = Bulk(pair.A(), pair.B(), 0, 4);
    Stream ba = Bulk(pair.B(), pair.A(), 5000, 5);
    while (pair.Now() < 600'000 && (ab.received < ab.messages.size() || ba.received < ba.messages.size())) {
        Pump(ab);
        Pump(ba);
        ASSERT_FALSE(HasFatalFailure());
        pair.Tick();
    }
    ASSERT_EQ(ab.received, ab.messages.size());
    ASSERT_EQ(ba.received, ba.messages.size());
    for (const Endpoint* e : {&pair.EndA(), &pair.EndB()}) {
        EXPECT_LE(e->withoutData * 100, e->datagrams * GetParam().percent)
            << e->withoutData << " of " << e->datagrams << " carry no data";
    }
}

INSTANTIATE_TEST_SUITE_P(Links, KcpBulkTest,
                         ::testing::Values(BulkCase{"Clean", Clean(), 10},
                                           BulkCase{"Rough", LinkConditions{10, 5, 10, 5, 2}, 25}),
                         [](const ::testing::TestParamInfo<BulkCase>& param) { return param.param.name; });

TEST(KcpTrafficTest, TwentyHertzBothWaysCostsAMessageAndItsAnswer) {
    LinkConditions link;
    link.delayMs = 20;
    KcpPair pair(Game(), link, 6);
    const Bytes message = MakeMessage(7, 60);
    Bytes buffer(256);
    int received = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 60), 0);
        for (int ms = 0; ms < 50; ++ms) {
            if (ms == 25) {
                ASSERT_EQ(ikcp_send(pair.B(), message.data(), 60), 0);
            }
            pair.Tick();
            while (ikcp_recv(pair.B(), buffer.data(), 256) >= 0 || ikcp_recv(pair.A(), buffer.data(), 256) >= 0) {
                ++received;
            }
        }
    }
    EXPECT_GE(received, 398);
    EXPECT_LE(pair.EndA().datagrams, 2u * 200u + 2u);
    EXPECT_LE(pair.EndB().datagrams, 2u * 200u + 2u);
}

} // namespace
} // namespace kcptest
