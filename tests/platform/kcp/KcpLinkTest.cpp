// Two control objects over lossy simulated links: every message arrives once,
// in order and byte-exact, in both directions at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/kcp/KcpPair.h"
#include "tests/platform/kcp/KcpStream.h"

namespace kcptest {
namespace {

// Sends one message stream from A to B and another from B to A through a single KcpPair. The loop
// pumps both streams and then ticks the clock 1 ms, until both are complete or the simulated limit
// ends the wait. A second loop only ticks, so that outstanding acknowledgements can empty the send
// queues before the datagram sizes are checked.
struct LinkCase {
    std::string name;
    KcpConfig config;
    LinkConditions link;
    // KcpPair seeds its links with seed * 2 + 1 and seed * 2 + 2: seed 1 gives 3 and 4, seed 2
    // gives 5 and 6.
    std::uint64_t seed;
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.name; }

class KcpLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(KcpLinkTest, DeliversEveryMessageOnceInOrderBothWays) {
    const LinkCase& c = GetParam();
    KcpPair pair(c.config, c.link, c.seed);
    // Payload per segment: 1400 - 24 = 1376 bytes by default, 120 - 24 = 96 with SmallMtu.
    const std::int32_t mss = c.config.mtu - IKCP_OVERHEAD;
    Stream ab{pair.A(), pair.B(), mss, MakeMessages(0, mss, c.seed), 0, 0};
    Stream ba{pair.B(), pair.A(), mss, MakeMessages(1000, mss, c.seed + 7), 0, 0};

    const std::uint32_t limit = 3'000'000;  // simulated ms
    while (pair.Now() < limit && (ab.received < ab.messages.size() || ba.received < ba.messages.size())) {
        Pump(ab);
        Pump(ba);
        // A fatal assertion in a helper returns only from that helper, so the test has to stop
        // itself.
        if (HasFatalFailure()) {
            return;
        }
        pair.Tick();
    }
    ASSERT_EQ(ab.received, ab.messages.size()) << "stalled at " << pair.Now() << " ms";
    ASSERT_EQ(ba.received, ba.messages.size()) << "stalled at " << pair.Now() << " ms";

    // Let the last acknowledgements through: both send queues drain.
    const std::uint32_t end = pair.Now() + 600'000;
    while (pair.Now() < end && (ikcp_waitsnd(pair.A()) > 0 || ikcp_waitsnd(pair.B()) > 0)) {
        pair.Tick();
    }
    EXPECT_EQ(ikcp_waitsnd(pair.A()), 0);
    EXPECT_EQ(ikcp_waitsnd(pair.B()), 0);
    // Messages far larger than the MTU travelled as datagrams within it.
    EXPECT_LE(pair.EndA().largestDatagram, c.config.mtu);
    EXPECT_LE(pair.EndB().largestDatagram, c.config.mtu);
    // The upper bounds would also hold if nothing were sent, since largestDatagram starts at 0.
    EXPECT_GT(pair.EndA().largestDatagram, c.config.mtu / 2);
}

KcpConfig Fast() {
    KcpConfig c = Game();
    c.sndwnd = 128;
    c.rcvwnd = 128;
    return c;
}

KcpConfig Faster() {
    KcpConfig c = Fast();
    c.nodelay = 2;
    // Turns the congestion window back on, which Game() had switched off.
    c.nc = 0;
    c.minrto = 10;
    return c;
}

KcpConfig SmallMtu() {
    KcpConfig c;
    c.mtu = 120;
    c.interval = 20;
    return c;
}

const LinkConditions Lossless{};
const LinkConditions Rough{10, 5, 10, 20, 10};
const LinkConditions Hostile{30, 20, 30, 40, 30};

// The case names become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Links, KcpLinkTest,
    ::testing::Values(LinkCase{"DefaultLossless", KcpConfig{}, Lossless, 1},
                      LinkCase{"DefaultRough", KcpConfig{}, Rough, 2},
                      LinkCase{"FastRough", Fast(), Rough, 3},
                      LinkCase{"FastHostile", Fast(), Hostile, 4},
                      LinkCase{"FasterHostile", Faster(), Hostile, 5},
                      LinkCase{"SmallMtuRough", SmallMtu(), Rough, 6}),
    [](const ::testing::TestParamInfo<LinkCase>& param) { return param.param.name; });

} // namespace
} // namespace kcptest
