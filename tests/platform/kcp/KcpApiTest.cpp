// Results of the entry points at their limits: receive codes, peeking,
// fragment limits, MTU and window settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/kcp/KcpCapture.h"
#include "tests/platform/kcp/KcpForge.h"
#include "tests/platform/kcp/KcpPair.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A sender whose datagrams are captured one by one, and a receiver fed by hand.
struct Manual {
    Capture capture;
    ikcpcb* tx = ikcp_create(7, &capture);
    ikcpcb* rx = ikcp_create(7, nullptr);
    Manual() {
        ikcp_setoutput(tx, &Collect);
        ikcp_nodelay(tx, 1, 10, 0, 1);  // no congestion window: everything goes at once
        ikcp_update(tx, 0);
        ikcp_update(rx, 0);
    }
    ~Manual() {
        ikcp_release(tx);
        ikcp_release(rx);
    }
    Manual(const Manual&) = delete;
    Manual& operator=(const Manual&) = delete;
    void Flush() {
        ikcp_update(tx, 10);
        ikcp_flush(tx);
    }
    std::int32_t Feed(const Bytes& d) { return Input(rx, d); }
};

// The game's settings with the default windows.
KcpConfig GameDefaultWindows() {
    KcpConfig c = Game();
    c.sndwnd = 32;
    c.rcvwnd = 128;
    return c;
}

TEST(KcpApiTest, PeekSizeReportsAMessageOnlyWhenAllFragmentsAreIn) {
    Manual m;
    const Bytes message = MakeMessage(1, 3 * 1376);  // exactly three full fragments
    ASSERT_EQ(ikcp_send(m.tx, message.data(), static_cast<std::int32_t>(message.size())), 0);
    m.Flush();
    ASSERT_EQ(m.capture.datagrams.size(), 3u);  // one full segment per datagram
    for (const Bytes& d : m.capture.datagrams) {
        EXPECT_EQ(d.size(), 1400u);
    }
    Bytes buffer(8192);
    // Last fragment first, then the first: still incomplete.
    for (std::size_t i : {std::size_t{2}, std::size_t{0}}) {
        ASSERT_EQ(m.Feed(m.capture.datagrams[i]), 0);
        EXPECT_EQ(ikcp_peeksize(m.rx), -1);
        EXPECT_LT(ikcp_recv(m.rx, buffer.data(), static_cast<std::int32_t>(buffer.size())), 0);
    }
    ASSERT_EQ(m.Feed(m.capture.datagrams[1]), 0);
    ASSERT_EQ(ikcp_peeksize(m.rx), static_cast<std::int32_t>(message.size()));

    // Too small a buffer is refused and keeps the message.
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), 4127), -3);
    EXPECT_EQ(ikcp_recv(m.rx, nullptr, 8192), -3);
    // A negative length peeks: copied, not removed.
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), -8192), 4128);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), buffer.begin()));
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), 4128), 4128);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), buffer.begin()));
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), 4128), -1);
    EXPECT_EQ(ikcp_peeksize(m.rx), -1);
}

TEST(KcpApiTest, DuplicateFragmentsDoNotDuplicateMessages) {
    Manual m;
    const Bytes message = MakeMessage(2, 2000);
    ASSERT_EQ(ikcp_send(m.tx, message.data(), static_cast<std::int32_t>(message.size())), 0);
    m.Flush();
    ASSERT_EQ(m.capture.datagrams.size(), 2u);
    for (int round = 0; round < 3; ++round) {
        for (const Bytes& d : m.capture.datagrams) {
            ASSERT_EQ(m.Feed(d), 0);
        }
    }
    Bytes buffer(4096);
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), 4096), 2000);
    EXPECT_EQ(ikcp_recv(m.rx, buffer.data(), 4096), -1);
}

TEST(KcpApiTest, SendValidatesLengthAndFragmentCount) {
    ikcpcb* kcp = ikcp_create(1, nullptr);
    const Bytes big(255 * 1376 + 1);
    EXPECT_EQ(ikcp_send(kcp, big.data(), -1), -1);
    EXPECT_EQ(ikcp_send(kcp, nullptr, 10), -1);
    EXPECT_EQ(ikcp_send(kcp, big.data(), static_cast<std::int32_t>(big.size())), -2);  // 256 fragments
    EXPECT_EQ(ikcp_waitsnd(kcp), 0);
    EXPECT_EQ(ikcp_send(kcp, big.data(), 255 * 1376), 0);
    EXPECT_EQ(ikcp_waitsnd(kcp), 255);
    EXPECT_EQ(ikcp_send(kcp, nullptr, 0), 0);  // an empty message is one segment
    EXPECT_EQ(ikcp_waitsnd(kcp), 256);
    ikcp_release(kcp);
}

struct SizeCase {
    std::string name;
    std::int32_t senderWindow;
    std::int32_t receiverWindow;
    std::vector<std::int32_t> fragments;  // of each message in turn
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.name; }

class KcpMessageSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Messages of the given fragment counts go A to B over a lossy link while
// B sends to A. Those that B's receive window holds arrive, in order; one
// that has more fragments than it holds is acknowledged and dropped, and
// neither what follows nor B's own data stops.
TEST_P(KcpMessageSizeTest, WhatTheWindowHoldsArrivesAndTheRestGoesOn) {
    const SizeCase& c = GetParam();
    KcpConfig config = GameDefaultWindows();
    config.sndwnd = c.senderWindow;
    KcpPair pair(config, LinkConditions{10, 5, 10, 5, 2}, 12);
    ikcp_wndsize(pair.B(), 0, c.receiverWindow);
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < c.fragments.size(); ++i) {
        const Bytes m = MakeMessage(static_cast<std::uint32_t>(i), static_cast<std::size_t>(c.fragments[i]) * 1376);
        ASSERT_EQ(ikcp_send(pair.A(), m.data(), static_cast<std::int32_t>(m.size())), 0);
        if (c.fragments[i] <= c.receiverWindow) {
            expected.push_back(m);
        }
    }
    const Bytes reply = MakeMessage(99, 3000);
    std::vector<Bytes> got;
    int replies = 0;
    Bytes buffer(256 * 1376);
    while (pair.Now() < 120'000 && (got.size() < expected.size() || replies < 50)) {
        if (pair.Now() % 20 == 0 && ikcp_waitsnd(pair.B()) < 50) {
            ASSERT_EQ(ikcp_send(pair.B(), reply.data(), 3000), 0);
        }
        pair.Tick();
        for (std::int32_t n; (n = ikcp_recv(pair.B(), buffer.data(), static_cast<std::int32_t>(buffer.size()))) >= 0;) {
            got.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        while (ikcp_recv(pair.A(), buffer.data(), static_cast<std::int32_t>(buffer.size())) == 3000) {
            ++replies;
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_GE(replies, 50);
    while (pair.Now() < 240'000 && ikcp_waitsnd(pair.A()) > 0) {
        pair.Tick();
    }
    EXPECT_EQ(ikcp_waitsnd(pair.A()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KcpMessageSizeTest,
    ::testing::Values(SizeCase{"LargestForTheDefaultWindow", 32, 128, {1, 128, 1, 127}},
                      SizeCase{"LargestForAWindowOf256", 256, 256, {255, 1, 255}},
                      SizeCase{"TooLargeForTheDefaultWindowIsDropped", 256, 128, {1, 200, 1, 128, 129, 255, 2}}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return param.param.name; });

TEST(KcpApiTest, SettersValidateTheirArguments) {
    ikcpcb* kcp = ikcp_create(1, nullptr);
    EXPECT_EQ(ikcp_setmtu(kcp, 49), -1);
    EXPECT_EQ(ikcp_setmtu(kcp, -5), -1);
    EXPECT_EQ(ikcp_setmtu(kcp, (1 << 20) + 1), -1);
    EXPECT_EQ(ikcp_setmtu(kcp, 50), 0);
    EXPECT_EQ(ikcp_wndsize(kcp, 0, 0), 0);
    EXPECT_EQ(ikcp_nodelay(kcp, 1, 1, 2, 1), 0);
    ikcp_setminrto(kcp, -3);
    EXPECT_EQ(ikcp_setmtu(nullptr, 100), -1);
    EXPECT_EQ(ikcp_input(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(ikcp_recv(nullptr, nullptr, 0), -1);
    EXPECT_EQ(ikcp_check(nullptr, 77), 77u);
    ikcp_update(nullptr, 1);
    ikcp_flush(nullptr);
    ikcp_release(nullptr);
    ikcp_release(kcp);
}

TEST(KcpApiTest, ReceiveWindowIsAnnouncedWithinTheHeaderField) {
    Manual m;
    ikcp_wndsize(m.tx, 0, 100000);
    ASSERT_EQ(ikcp_send(m.tx, nullptr, 0), 0);
    m.Flush();
    ASSERT_EQ(m.capture.datagrams.size(), 1u);
    const Bytes& d = m.capture.datagrams[0];
    EXPECT_EQ(d[6] | (d[7] << 8), 65535);
}

TEST(KcpApiTest, ShrinkingTheMtuAfterQueueingStillDeliversEverything) {
    Manual m;
    const Bytes message = MakeMessage(3, 3 * 1376);
    ASSERT_EQ(ikcp_send(m.tx, message.data(), static_cast<std::int32_t>(message.size())), 0);
    ASSERT_EQ(ikcp_setmtu(m.tx, 100), 0);  // segments already cut for 1400
    m.Flush();
    ASSERT_EQ(m.capture.datagrams.size(), 3u);
    for (const Bytes& d : m.capture.datagrams) {
        ASSERT_EQ(m.Feed(d), 0);
    }
    Bytes buffer(8192);
    ASSERT_EQ(ikcp_recv(m.rx, buffer.data(), 8192), 4128);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), buffer.begin()));
}

TEST(KcpApiTest, AClosedWindowIsProbedAndReopened) {
    KcpConfig config;
    config.nodelay = 1;
    config.interval = 10;
    KcpPair pair(config, LinkConditions{}, 9);
    // More single-fragment messages than the receiver's queue holds.
    const Bytes message = MakeMessage(4, 100);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    }
    // B does not read: its queue fills and its window closes; A probes it.
    while (pair.Now() < 20'000) {
        pair.Tick();
    }
    EXPECT_GT(ikcp_waitsnd(pair.A()), 0);
    EXPECT_GE(pair.EndA().commands[2], 1u);  // window asks
    EXPECT_GE(pair.EndB().commands[3], 1u);  // window tells in reply
    EXPECT_EQ(ikcp_peeksize(pair.B()), 100);

    // Reading reopens the window: B tells A at once, without waiting for the
    // next probe (due seconds later), and the rest flows.
    const std::uint64_t tellsBefore = pair.EndB().commands[3];
    Bytes buffer(256);
    int received = 0;
    while (pair.Now() < 21'000 && received < 300) {
        while (ikcp_recv(pair.B(), buffer.data(), 256) == 100) {
            ++received;
        }
        pair.Tick();
    }
    EXPECT_EQ(received, 300);
    EXPECT_GT(pair.EndB().commands[3], tellsBefore);  // told at once when room came back
}

struct ReopenCase {
    std::string name;
    KcpConfig config;
    std::uint32_t closedFor;
    std::uint32_t within;
};

std::ostream& operator<<(std::ostream& os, const ReopenCase& c) { return os << c.name; }

class KcpReopenTest : public ::testing::TestWithParam<ReopenCase> {};

// B's queue fills and stays full; then B reads everything and the first
// datagram it sends, which tells A of the room, is lost. Data flows again
// within a few round trips, however long the window was closed.
TEST_P(KcpReopenTest, ALostWindowUpdateCostsAboutARoundTrip) {
    const ReopenCase& c = GetParam();
    LinkConditions link;
    link.delayMs = 5;
    KcpPair pair(c.config, link, 10);
    const Bytes message = MakeMessage(5, 100);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    }
    while (pair.Now() < c.closedFor) {
        pair.Tick();
    }
    ASSERT_GT(ikcp_waitsnd(pair.A()), 0);
    Bytes buffer(256);
    int received = 0;
    while (ikcp_recv(pair.B(), buffer.data(), 256) == 100) {
        ++received;
    }
    ASSERT_EQ(received, 128);
    pair.EndB().dropAny = 1;
    const std::uint32_t reopened = pair.Now();
    while (pair.Now() < reopened + 200'000 && ikcp_peeksize(pair.B()) < 0) {
        pair.Tick();
    }
    EXPECT_EQ(pair.EndB().dropAny, 0);
    EXPECT_LE(pair.Now() - reopened, c.within);
}

INSTANTIATE_TEST_SUITE_P(Windows, KcpReopenTest,
                         ::testing::Values(ReopenCase{"GameClosedBriefly", GameDefaultWindows(), 200, 500},
                                           ReopenCase{"GameClosedFiveMinutes", GameDefaultWindows(), 300'000, 1000},
                                           ReopenCase{"DefaultClosedFiveMinutes", KcpConfig{}, 300'000, 1000}),
                         [](const ::testing::TestParamInfo<ReopenCase>& param) { return param.param.name; });

TEST(KcpApiTest, AShutViewOfTheWindowIsProbedAtLeastEverySecond) {
    // A's view of B's window is shut by a forged word while B has nothing to
    // say, and for half a minute nothing B sends gets through. Once the link
    // is back, the next probe is at most a second away.
    LinkConditions link;
    link.delayMs = 5;
    KcpPair pair(GameDefaultWindows(), link, 11);
    const Bytes message = MakeMessage(6, 100);
    ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    Bytes buffer(256);
    while (pair.Now() < 100) {
        pair.Tick();
    }
    ASSERT_EQ(ikcp_recv(pair.B(), buffer.data(), 256), 100);
    SegmentFields shut;
    shut.conv = 0x5EED;
    shut.wnd = 0;
    shut.una = pair.EndB().una;
    ASSERT_EQ(Input(pair.A(), MakeSegment(shut)), 0);
    ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    pair.LinkBA().SetConditions(LinkConditions{100, 0, 0, 5, 0});
    while (pair.Now() < 30'100) {
        pair.Tick();
    }
    EXPECT_EQ(ikcp_peeksize(pair.B()), -1);
    pair.LinkBA().SetConditions(link);
    const std::uint32_t restored = pair.Now();
    while (pair.Now() < restored + 200'000 && ikcp_peeksize(pair.B()) < 0) {
        pair.Tick();
    }
    EXPECT_LE(pair.Now() - restored, 1000u + 20u);
}

TEST(KcpApiTest, AWindowBackAboveHalfIsToldAtTheNextTick) {
    // The receiver's acknowledgements announced a window under half, as most
    // of it waited unread; then the application reads it all. With nothing
    // more to acknowledge, the next tick still tells the sender.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_wndsize(tx, 128, 0);
    pair.StartFast();
    for (std::uint8_t i = 0; i < 100; ++i) {
        ASSERT_EQ(ikcp_send(tx, &i, 1), 0);
    }
    ikcp_flush(tx);
    for (const Bytes& d : txOut.datagrams) {
        ASSERT_EQ(Input(rx, d), 0);
    }
    ikcp_update(rx, 10);
    ASSERT_EQ(rxOut.datagrams.size(), 1u);
    EXPECT_EQ(rxOut.datagrams[0][6], 28);  // 128 - 100 unread
    std::uint8_t byte = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ikcp_recv(rx, &byte, 1), 1);
    }
    ikcp_update(rx, 20);
    ASSERT_EQ(rxOut.datagrams.size(), 2u);
    EXPECT_EQ(rxOut.datagrams[1][4], 84);  // window tell
    EXPECT_EQ(rxOut.datagrams[1][6], 128);
}

// Window tells in a datagram.
int Tells(const Bytes& d) {
    int n = 0;
    for (std::size_t at = 0; at + IKCP_OVERHEAD <= d.size(); at += IKCP_OVERHEAD + Le32(d.data() + at + 20)) {
        n += d[at + 4] == 84 ? 1 : 0;
    }
    return n;
}

TEST(KcpApiTest, AReopenedWindowIsToldAgainUntilDataComes) {
    // The receiver's queue was full; the application empties it. The word
    // that there is room goes at the next tick and again, less and less
    // often, as long as no data comes; data stops it.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_wndsize(tx, 256, 0);
    pair.StartFast();
    for (int i = 0; i < 129; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(i);
        ASSERT_EQ(ikcp_send(tx, &byte, 1), 0);
    }
    ikcp_flush(tx);
    for (const Bytes& d : txOut.datagrams) {
        ASSERT_EQ(Input(rx, d), 0);
    }
    std::uint8_t byte = 0;
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(ikcp_recv(rx, &byte, 1), 1);
    }
    std::vector<std::uint32_t> toldAt;
    for (std::uint32_t now = 10; now <= 3000; now += 10) {
        rxOut.datagrams.clear();
        ikcp_update(rx, now);
        for (const Bytes& d : rxOut.datagrams) {
            if (Tells(d) > 0) {
                toldAt.push_back(now);
            }
        }
    }
    ASSERT_GE(toldAt.size(), 4u);
    EXPECT_EQ(toldAt[0], 10u);
    for (std::size_t i = 2; i < toldAt.size(); ++i) {
        EXPECT_GT(toldAt[i] - toldAt[i - 1], toldAt[i - 1] - toldAt[i - 2]);
    }
    EXPECT_LE(toldAt[1] - toldAt[0], 1000u);
    // Data again: no more tells.
    SegmentFields push;
    push.conv = 7;
    push.cmd = 81;
    push.sn = 129;
    push.len = 1;
    ASSERT_EQ(Input(rx, MakeSegment(push)), 0);
    for (std::uint32_t now = 3010; now <= 200'000; now += 10) {
        rxOut.datagrams.clear();
        ikcp_update(rx, now);
        for (const Bytes& d : rxOut.datagrams) {
            EXPECT_EQ(Tells(d), 0) << now;
        }
    }
}

TEST(KcpApiTest, NewsOfAGapGoesBeforeTheTickAndAgainAfterARoundTrip) {
    // rx knows its round trip (20 ms) from a message of its own. Data then
    // comes out of order at 22, 30 and 50, the gap staying open: it is told
    // at the next update, then no more often than once a round trip.
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    pair.StartFast(100);
    std::uint8_t byte = 1;
    ASSERT_EQ(ikcp_send(rx, &byte, 1), 0);
    ikcp_flush(rx);
    ASSERT_EQ(Input(tx, rxOut.datagrams[0]), 0);
    ikcp_flush(tx);
    ikcp_update(rx, 20);  // tick at 100
    ASSERT_EQ(Input(rx, txOut.datagrams.back()), 0);
    ASSERT_EQ(ikcp_waitsnd(rx), 0);
    txOut.datagrams.clear();
    rxOut.datagrams.clear();
    for (std::uint8_t i = 0; i < 4; ++i) {
        ASSERT_EQ(ikcp_send(tx, &i, 1), 0);
        ikcp_flush(tx);
    }
    ASSERT_EQ(txOut.datagrams.size(), 4u);
    std::vector<std::uint32_t> toldAt;
    for (std::uint32_t now = 21; now < 100; ++now) {
        if (now == 22 || now == 30 || now == 50) {  // the first datagram is lost
            ASSERT_EQ(Input(rx, txOut.datagrams[now == 22 ? 1 : now == 30 ? 2 : 3]), 0);
        }
        const std::size_t before = rxOut.datagrams.size();
        ikcp_update(rx, now);
        if (rxOut.datagrams.size() > before) {
            toldAt.push_back(now);
        }
    }
    EXPECT_EQ(toldAt, (std::vector<std::uint32_t>{22, 42, 62}));
}

TEST(KcpApiTest, DuplicateAcksTriggerAFastResendBeforeTheTimeout) {
    CapturedPair pair;
    auto& [txOut, rxOut, tx, rx] = pair;
    ikcp_nodelay(tx, 1, 10, 2, 1);  // resend after two later acknowledgements
    ikcp_update(tx, 0);
    ikcp_update(rx, 0);
    for (std::uint8_t i = 0; i < 4; ++i) {
        ASSERT_EQ(ikcp_send(tx, &i, 1), 0);
        ikcp_flush(tx);  // one datagram each
    }
    ASSERT_EQ(txOut.datagrams.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {  // the first is lost
        ASSERT_EQ(Input(rx, txOut.datagrams[i]), 0);
        ikcp_flush(rx);  // one acknowledgement datagram each
    }
    ASSERT_EQ(rxOut.datagrams.size(), 3u);
    txOut.datagrams.clear();
    ikcp_update(tx, 10);
    for (const Bytes& ack : rxOut.datagrams) {
        ASSERT_EQ(Input(tx, ack), 0);
    }
    EXPECT_EQ(ikcp_waitsnd(tx), 1);
    ikcp_flush(tx);  // t = 10, long before the 200 ms time-out
    ASSERT_EQ(txOut.datagrams.size(), 1u);
    const Bytes& resent = txOut.datagrams[0];
    ASSERT_EQ(resent.size(), 25u);
    EXPECT_EQ(resent[4], 81);   // push
    EXPECT_EQ(resent[12], 0);   // sn 0
    EXPECT_EQ(resent[24], 0);   // its payload
}

TEST(KcpApiTest, CheckSchedulesTheNextUpdate) {
    ikcpcb* kcp = ikcp_create(1, nullptr);
    EXPECT_EQ(ikcp_check(kcp, 500), 500u);  // never updated: now
    ikcp_update(kcp, 1000);
    EXPECT_EQ(ikcp_check(kcp, 1000), 1100u);  // next flush at the interval
    EXPECT_EQ(ikcp_check(kcp, 1040), 1100u);
    EXPECT_EQ(ikcp_check(kcp, 1100), 1100u);
    ikcp_release(kcp);
}

} // namespace
} // namespace kcptest
