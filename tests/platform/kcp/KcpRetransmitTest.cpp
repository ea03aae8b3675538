// When segments are resent: early, once something sent later has been
// acknowledged; on time-outs that back off only while nothing gets through;
// and what an input sends at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/kcp/KcpCapture.h"
#include "tests/platform/kcp/KcpPair.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Data segments in a datagram: their sequence numbers.
std::vector<std::uint32_t> Pushes(const Bytes& d) {
    std::vector<std::uint32_t> sns;
    for (std::size_t at = 0; at + IKCP_OVERHEAD <= d.size(); at += IKCP_OVERHEAD + Le32(d.data() + at + 20)) {
        if (d[at + 4] == 81) {
            sns.push_back(Le32(d.data() + at + 12));
        }
    }
    return sns;
}

// A and B joined without delay. Each millisecond both are updated, then what
// they sent is delivered (and what that makes them send, until quiet); a
// datagram from A that carries a data segment drop() picks is lost.
class Wire {
public:
    explicit Wire(std::int32_t nodelay, std::int32_t interval, std::int32_t resend) {
        for (ikcpcb** k : {&a_, &b_}) {
            Capture* out = k == &a_ ? &aOut_ : &bOut_;
            *k = ikcp_create(7, out);
            ikcp_setoutput(*k, &Collect);
            ikcp_nodelay(*k, nodelay, interval, resend, 1);
        }
    }
    ~Wire() {
        ikcp_release(a_);
        ikcp_release(b_);
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    ikcpcb* A() { return a_; }
    std::uint32_t Now() const { return now_; }
    std::function<bool(std::uint32_t sn)> drop = [](std::uint32_t) { return false; };
    std::uint32_t bEvery = 1;  // B is updated every so many milliseconds
    // Every data segment A sent: (time, sequence number).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;

    void Step() {
        ++now_;
        ikcp_update(a_, now_);
        if ((now_ - 1) % bEvery == 0) {
            ikcp_update(b_, now_);
        }
        Deliver();
    }
    void Deliver() {
        while (!aOut_.datagrams.empty() || !bOut_.datagrams.empty()) {
            std::vector<Bytes> fromA;
            std::vector<Bytes> fromB;
            fromA.swap(aOut_.datagrams);
            fromB.swap(bOut_.datagrams);
            for (const Bytes& d : fromA) {
                bool lost = false;
                for (std::uint32_t sn : Pushes(d)) {
                    sent.emplace_back(now_, sn);
                    lost = lost || drop(sn);
                }
                if (!lost) {
                    ASSERT_EQ(Input(b_, d), 0);
                }
            }
            for (const Bytes& d : fromB) {
                ASSERT_EQ(Input(a_, d), 0);
            }
        }
    }
    // Times at which A sent segment sn.
    std::vector<std::uint32_t> SentAt(std::uint32_t sn) const {
        std::vector<std::uint32_t> at;
        for (const auto& [t, s] : sent) {
            if (s == sn) {
                at.push_back(t);
            }
        }
        return at;
    }

private:
    Capture aOut_;
    Capture bOut_;
    ikcpcb* a_ = nullptr;
    ikcpcb* b_ = nullptr;
    std::uint32_t now_ = 0;
};

void SendOne(ikcpcb* kcp, std::uint8_t tag) { ASSERT_EQ(ikcp_send(kcp, &tag, 1), 0); }

struct EarlyCase {
    std::string name;
    bool laterDelivered;  // the segment sent right after the lost one gets through
    bool busy;            // new data goes out at every flush after that
    std::uint32_t earliest;
    std::uint32_t latest;
};

std::ostream& operator<<(std::ostream& os, const EarlyCase& c) { return os << c.name; }

class KcpEarlyResendTest : public ::testing::TestWithParam<EarlyCase> {};

// Default settings, no fast-resend count. Segment 0 is lost, segment 1 goes
// out right after it (t = 1); B, updated only at its ticks, acknowledges at
// t = 101 (a round trip of 100 ms). A flushes every millisecond from then on.
TEST_P(KcpEarlyResendTest, ResendsOnceSomethingSentLaterIsAcknowledged) {
    const EarlyCase& c = GetParam();
    Wire wire(0, 100, 0);
    wire.bEvery = 100;
    wire.drop = [&](std::uint32_t sn) { return sn == 0 || (sn == 1 && !c.laterDelivered); };
    wire.Step();
    for (std::uint8_t tag = 0; tag < 2; ++tag) {
        SendOne(wire.A(), tag);
        ikcp_flush(wire.A());
        wire.Deliver();
    }
    while (wire.Now() < 101) {
        wire.Step();
    }
    ASSERT_EQ(wire.SentAt(0).size(), 1u);
    std::uint8_t tag = 2;
    while (wire.Now() < 1000 && wire.SentAt(0).size() < 2) {
        wire.Step();
        if (c.busy) {
            SendOne(wire.A(), tag++);
        }
        ikcp_flush(wire.A());
        wire.Deliver();
    }
    ASSERT_EQ(wire.SentAt(0).size(), 2u);
    EXPECT_GE(wire.SentAt(0)[1], c.earliest);
    EXPECT_LE(wire.SentAt(0)[1], c.latest);
}

// Segment 0 went out before any round trip was measured: its time-out falls
// at 226 ms (the initial 200 ms and the slack of one eighth).
INSTANTIATE_TEST_SUITE_P(
    Resends, KcpEarlyResendTest,
    ::testing::Values(EarlyCase{"NothingNewToSendResendsAtOnce", true, false, 102, 102},
                      EarlyCase{"BusySenderWaitsARoundTripAndAQuarter", true, true, 126, 126},
                      EarlyCase{"NothingLaterDeliveredWaitsForTheTimeout", false, false, 226, 226}),
    [](const ::testing::TestParamInfo<EarlyCase>& param) { return param.param.name; });

TEST(KcpEarlyResendTest, RepeatedAcknowledgementsAreNoNewEvidence) {
    // With a count of two, two later deliveries make a fast resend; the same
    // acknowledgements arriving again (duplicated on the way) make no second.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_nodelay(tx, 1, 10, 2, 1);
    ikcp_nodelay(rx, 1, 10, 2, 1);
    ikcp_setinputflush(tx, 0);  // resends only where the test flushes
    ikcp_update(tx, 0);
    ikcp_update(rx, 0);
    for (std::uint8_t i = 0; i < 3; ++i) {
        SendOne(tx, i);
        ikcp_flush(tx);
    }
    ASSERT_EQ(txOut.datagrams.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {  // the first is lost; rx acknowledges each
        ASSERT_EQ(Input(rx, txOut.datagrams[i]), 0);
        ikcp_flush(rx);
    }
    ASSERT_EQ(rxOut.datagrams.size(), 2u);
    txOut.datagrams.clear();
    ikcp_update(tx, 5);
    for (int round = 0; round < 3; ++round) {
        for (const Bytes& ack : rxOut.datagrams) {
            ASSERT_EQ(Input(tx, ack), 0);
        }
        ikcp_flush(tx);
    }
    ASSERT_EQ(txOut.datagrams.size(), 1u);
    EXPECT_EQ(Pushes(txOut.datagrams[0]), std::vector<std::uint32_t>{0});
}

TEST(KcpEarlyResendTest, OneDatagramOvertakenByAnotherIsNoLoss) {
    // Segment 1 arrives before segment 0 while segment 2 is still on its way:
    // with nothing new to send the sender still waits for what 2 will show.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_nodelay(tx, 1, 10, 2, 1);
    ikcp_update(tx, 0);
    ikcp_update(rx, 0);
    for (std::uint8_t i = 0; i < 3; ++i) {
        SendOne(tx, i);
        ikcp_flush(tx);
    }
    ASSERT_EQ(txOut.datagrams.size(), 3u);
    const std::vector<Bytes> sent = txOut.datagrams;
    txOut.datagrams.clear();
    ASSERT_EQ(Input(rx, sent[1]), 0);
    ikcp_flush(rx);
    ASSERT_EQ(rxOut.datagrams.size(), 1u);
    ikcp_update(tx, 5);
    ASSERT_EQ(Input(tx, rxOut.datagrams[0]), 0);
    ikcp_flush(tx);
    EXPECT_TRUE(txOut.datagrams.empty()) << "segment 0 was resent while segment 2 was in flight";
    rxOut.datagrams.clear();
    ASSERT_EQ(Input(rx, sent[0]), 0);
    ASSERT_EQ(Input(rx, sent[2]), 0);
    ikcp_flush(rx);
    for (const Bytes& ack : rxOut.datagrams) {
        ASSERT_EQ(Input(tx, ack), 0);
    }
    EXPECT_EQ(ikcp_waitsnd(tx), 0);
}

struct BackOffCase {
    std::string name;
    std::int32_t nodelay;
    std::uint32_t growthPercent;  // least growth of each wait over the one before
    bool reachesTheLargest;       // within the ten minutes
};

std::ostream& operator<<(std::ostream& os, const BackOffCase& c) { return os << c.name; }

class KcpBackOffTest : public ::testing::TestWithParam<BackOffCase> {};

// Nothing gets through for ten minutes: the waits between resends grow, up to
// the largest time-out.
TEST_P(KcpBackOffTest, WaitsGrowWhileNothingGetsThrough) {
    const BackOffCase& c = GetParam();
    Wire wire(c.nodelay, 10, 0);
    wire.drop = [](std::uint32_t) { return true; };
    SendOne(wire.A(), 0);
    while (wire.Now() < 600'000) {
        wire.Step();
    }
    const std::vector<std::uint32_t> at = wire.SentAt(0);
    ASSERT_GE(at.size(), 8u);
    // The first wait has its slack; the growth counts from the second.
    for (std::size_t i = 3; i < at.size(); ++i) {
        const std::uint32_t before = at[i - 1] - at[i - 2];
        const std::uint32_t wait = at[i] - at[i - 1];
        EXPECT_LE(wait, 60'000u + 10u) << "resend " << i;
        if (before < 40'000) {
            EXPECT_GT(wait, before) << "resend " << i;
            EXPECT_GE(wait * 100, before * c.growthPercent) << "resend " << i;
        }
    }
    if (c.reachesTheLargest) {
        EXPECT_GE(at.back() - at[at.size() - 2], 55'000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KcpBackOffTest,
                         ::testing::Values(BackOffCase{"Normal", 0, 190, true}, BackOffCase{"Fast", 1, 140, true},
                                           BackOffCase{"FasterGrowsByHalfTheEstimate", 2, 100, false}),
                         [](const ::testing::TestParamInfo<BackOffCase>& param) { return param.param.name; });

TEST(KcpBackOffTest, ALaterDeliveryRestartsTheWait) {
    // Segment 0 is never delivered. After its waits have grown, segment 1 gets
    // through: segment 0 goes again at once, and its next wait is back to one
    // time-out instead of twice the last.
    Wire wire(0, 10, 0);
    wire.drop = [](std::uint32_t sn) { return sn == 0; };
    SendOne(wire.A(), 0);
    while (wire.SentAt(0).size() < 5) {
        wire.Step();
    }
    const std::vector<std::uint32_t> grown = wire.SentAt(0);
    const std::uint32_t first = grown[1] - grown[0];
    const std::uint32_t last = grown[4] - grown[3];
    ASSERT_GE(last, 4 * first);
    SendOne(wire.A(), 1);
    while (wire.SentAt(0).size() < 7) {
        wire.Step();
    }
    const std::vector<std::uint32_t> at = wire.SentAt(0);
    const std::uint32_t delivered = wire.SentAt(1).at(0);
    EXPECT_LE(at[5] - delivered, 20u);  // B's tick, then A's
    EXPECT_LE(at[6] - at[5], first + 10u);
}

struct FlushCase {
    std::string name;
    std::int32_t nodelay;
    std::int32_t inputflush;  // -1: not set
    bool nodelayAfter;        // nodelay set again after inputflush
    bool atOnce;
};

std::ostream& operator<<(std::ostream& os, const FlushCase& c) { return os << c.name; }

class KcpInputFlushTest : public ::testing::TestWithParam<FlushCase> {};

// A sender with a window of one segment has a second message queued. The
// acknowledgement of the first slides the window: the second leaves from
// within ikcp_input, or only at the sender's next tick.
TEST_P(KcpInputFlushTest, SendsWhatTheSlidWindowAdmitsFromInputWhenOn) {
    const FlushCase& c = GetParam();
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_nodelay(tx, c.nodelay, 100, 0, 1);
    ikcp_wndsize(tx, 1, 0);
    if (c.inputflush >= 0) {
        EXPECT_EQ(ikcp_setinputflush(tx, c.inputflush), 0);
    }
    if (c.nodelayAfter) {
        ikcp_nodelay(tx, c.nodelay, 100, 0, 1);
    }
    ikcp_update(tx, 0);
    ikcp_update(rx, 0);
    SendOne(tx, 1);
    SendOne(tx, 2);
    ikcp_flush(tx);
    ASSERT_EQ(txOut.datagrams.size(), 1u);
    ASSERT_EQ(Input(rx, txOut.datagrams[0]), 0);
    ikcp_flush(rx);
    ASSERT_EQ(rxOut.datagrams.size(), 1u);
    txOut.datagrams.clear();
    ikcp_update(tx, 50);  // the next tick is at 100
    ASSERT_EQ(Input(tx, rxOut.datagrams[0]), 0);
    EXPECT_EQ(txOut.datagrams.size(), c.atOnce ? 1u : 0u);
    ikcp_update(tx, 100);
    ASSERT_EQ(txOut.datagrams.size(), 1u);  // either way once the tick comes
    EXPECT_EQ(Pushes(txOut.datagrams[0]), std::vector<std::uint32_t>{1});
}

INSTANTIATE_TEST_SUITE_P(Settings, KcpInputFlushTest,
                         ::testing::Values(FlushCase{"NormalModeWaits", 0, -1, false, false},
                                           FlushCase{"FastModeAtOnce", 1, -1, false, true},
                                           FlushCase{"SwitchedOnInNormalMode", 0, 1, false, true},
                                           FlushCase{"SwitchedOffInFastMode", 2, 0, false, false},
                                           FlushCase{"NodelayResetsIt", 0, 1, true, false}),
                         [](const ::testing::TestParamInfo<FlushCase>& param) { return param.param.name; });

TEST(KcpInputFlushTest, QueuedDataLeavesWithTheAcknowledgementsDueFromInput) {
    // The receiver has a reply queued when the sender's next datagram comes:
    // the acknowledgement and the reply leave together from within ikcp_input.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    pair.StartFast();
    SendOne(tx, 1);
    ikcp_flush(tx);
    SendOne(rx, 2);  // queued after rx's last flush
    ASSERT_EQ(Input(rx, txOut.datagrams[0]), 0);
    ASSERT_EQ(rxOut.datagrams.size(), 1u);
    EXPECT_EQ(Pushes(rxOut.datagrams[0]), std::vector<std::uint32_t>{0});
    EXPECT_EQ(rxOut.datagrams[0][4], 82);  // the acknowledgement first
}

// Acknowledgements: (sn, una) of each in a datagram.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Acks(const Bytes& d) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> acks;
    for (std::size_t at = 0; at + IKCP_OVERHEAD <= d.size(); at += IKCP_OVERHEAD + Le32(d.data() + at + 20)) {
        if (d[at + 4] == 82) {
            acks.emplace_back(Le32(d.data() + at + 12), Le32(d.data() + at + 16));
        }
    }
    return acks;
}

TEST(KcpInputFlushTest, AcknowledgementsAreGatheredAndInOrderDataWaitsForTheTick) {
    // Eight datagrams of one segment each; the first is lost, two come twice.
    // Even with input flushing on, none is answered from within ikcp_input.
    // What came out of order shows the sender a gap: the next update answers
    // all in one datagram, each segment once. What came in order waits for
    // the tick.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    pair.StartFast();
    for (std::uint8_t i = 0; i < 8; ++i) {
        SendOne(tx, i);
        ikcp_flush(tx);
    }
    ASSERT_EQ(txOut.datagrams.size(), 8u);
    for (std::size_t i : {1u, 2u, 3u, 3u, 4u, 5u, 6u, 5u, 7u}) {
        ASSERT_EQ(Input(rx, txOut.datagrams[i]), 0);
    }
    EXPECT_TRUE(rxOut.datagrams.empty());
    EXPECT_EQ(ikcp_check(rx, 2), 2u);
    ikcp_update(rx, 2);  // the tick is at 10
    ASSERT_EQ(rxOut.datagrams.size(), 1u);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> waiting = {{1, 0}, {2, 0}, {3, 0}, {4, 0},
                                                                          {5, 0}, {6, 0}, {7, 0}};
    EXPECT_EQ(Acks(rxOut.datagrams[0]), waiting);
    // The lost one arrives, and the last again: what una covers now is
    // answered at the tick by one acknowledgement, of the latest of them.
    ASSERT_EQ(Input(rx, txOut.datagrams[0]), 0);
    ASSERT_EQ(Input(rx, txOut.datagrams[7]), 0);
    EXPECT_EQ(ikcp_check(rx, 4), 10u);
    ikcp_update(rx, 4);
    EXPECT_EQ(rxOut.datagrams.size(), 1u);
    ikcp_update(rx, 10);
    ASSERT_EQ(rxOut.datagrams.size(), 2u);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> covered = {{7, 8}};
    EXPECT_EQ(Acks(rxOut.datagrams[1]), covered);
    for (const Bytes& d : rxOut.datagrams) {
        ASSERT_EQ(Input(tx, d), 0);
    }
    EXPECT_EQ(ikcp_waitsnd(tx), 0);
    EXPECT_EQ(ikcp_setinputflush(nullptr, 1), -1);
}

} // namespace
} // namespace kcptest
