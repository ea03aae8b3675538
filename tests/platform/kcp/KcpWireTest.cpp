// The wire format, byte for byte, and datagrams that must be refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kcp/ikcp.h"
#include "tests/platform/kcp/KcpCapture.h"
#include "tests/platform/kcp/KcpForge.h"
#include "tests/platform/kcp/KcpPair.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using kcptest::Capture;
using kcptest::Collect;

struct Handle {
    Capture capture;
    ikcpcb* kcp;
    explicit Handle(std::uint32_t conv) : kcp(ikcp_create(conv, &capture)) { ikcp_setoutput(kcp, &Collect); }
    ~Handle() { ikcp_release(kcp); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// conv 0x01020304, push, frg 0, wnd 128, ts 1100, sn 0, una 0, len 3, "hi!"
const Bytes GoldenPush = {0x04, 0x03, 0x02, 0x01, 0x51, 0x00, 0x80, 0x00, 0x4C, 0x04, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'h',  'i',  '!'};
// Its acknowledgement: ack, wnd 127 (the message waits unread), ts echoed, sn 0, una 1.
const Bytes GoldenAck = {0x04, 0x03, 0x02, 0x01, 0x52, 0x00, 0x7F, 0x00, 0x4C, 0x04, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(KcpWireTest, SmallPushSegmentHasTheGoldenBytes) {
    Handle a(0x01020304);
    ASSERT_EQ(ikcp_send(a.kcp, reinterpret_cast<const std::uint8_t*>("hi!"), 3), 0);
    ikcp_update(a.kcp, 1100);  // the congestion window holds it from the first flush on
    ASSERT_EQ(a.capture.datagrams.size(), 1u);
    EXPECT_EQ(a.capture.datagrams[0], GoldenPush);
}

TEST(KcpWireTest, GoldenPushIsReceivedAndAcknowledgedWithGoldenBytes) {
    Handle b(0x01020304);
    ASSERT_EQ(ikcp_input(b.kcp, GoldenPush.data(), 0, static_cast<std::int32_t>(GoldenPush.size())), 0);
    ikcp_update(b.kcp, 2000);
    ASSERT_EQ(b.capture.datagrams.size(), 1u);
    EXPECT_EQ(b.capture.datagrams[0], GoldenAck);
    std::uint8_t out[8] = {};
    ASSERT_EQ(ikcp_recv(b.kcp, out, sizeof out), 3);
    EXPECT_EQ(std::memcmp(out, "hi!", 3), 0);
}

TEST(KcpWireTest, InputHonoursTheOffset) {
    Handle b(0x01020304);
    Bytes framed = {0xAA, 0xBB, 0xCC};
    framed.insert(framed.end(), GoldenPush.begin(), GoldenPush.end());
    framed.push_back(0xDD);  // beyond size: not part of the datagram
    ASSERT_EQ(ikcp_input(b.kcp, framed.data(), 3, static_cast<std::int32_t>(GoldenPush.size())), 0);
    EXPECT_EQ(ikcp_peeksize(b.kcp), 3);
}

TEST(KcpWireTest, GetconvReadsADatagramOrAHandle) {
    EXPECT_EQ(ikcp_getconv(GoldenPush.data()), 0x01020304u);
    Handle a(0xCAFEF00D);
    EXPECT_EQ(ikcp_getconv(a.kcp), 0xCAFEF00Du);
    EXPECT_EQ(ikcp_getconv(nullptr), 0u);
}

// A segment of conversation 0x01020304, sent at 1100, with the given fields.
Bytes Segment(std::uint8_t cmd, std::uint8_t frg, std::uint32_t sn, std::uint32_t len, std::size_t payload,
              std::uint32_t conv = 0x01020304) {
    kcptest::SegmentFields f;
    f.conv = conv;
    f.cmd = cmd;
    f.frg = frg;
    f.ts = 1100;
    f.sn = sn;
    f.len = len;
    f.payload = payload;
    return kcptest::MakeSegment(f);
}

using kcptest::Join;

struct BadInput {
    std::string name;
    Bytes datagram;
    std::int32_t offset;
    std::int32_t size;  // -2: the whole datagram
    std::int32_t expected;
    bool nullData = false;
};

std::ostream& operator<<(std::ostream& os, const BadInput& c) { return os << c.name; }

const Bytes GoodPush = Segment(0x51, 0, 0, 4, 4);  // would be taken and acknowledged

std::vector<BadInput> BadInputs() {
    return {
        {"Empty", {}, 0, -2, -1},
        {"ShorterThanAHeader", Bytes(23, 0), 0, -2, -1},
        {"NullData", {}, 0, 24, -1, true},
        {"NegativeOffset", GoodPush, -1, -2, -1},
        {"NegativeSize", GoodPush, 0, -1, -1},
        {"ForeignConversation", Segment(0x51, 0, 0, 4, 4, 0x99), 0, -2, -1},
        {"ForeignSecondSegment", Join(GoodPush, Segment(0x52, 0, 0, 0, 0, 0x99)), 0, -2, -1},
        {"TrailingPartialHeader", Join(GoodPush, Bytes(10, 0)), 0, -2, -1},
        {"LengthBeyondDatagram", Segment(0x51, 0, 0, 5, 4), 0, -2, -2},
        {"LengthBeyondSize", GoodPush, 0, 27, -2},
        {"SecondLengthBeyond", Join(GoodPush, Segment(0x51, 0, 1, 1000, 8)), 0, -2, -2},
        {"HugeLength", Segment(0x51, 0, 0, 0xFFFFFFF0u, 4), 0, -2, -2},
        {"CommandBelowRange", Segment(0x50, 0, 0, 4, 4), 0, -2, -3},
        {"CommandAboveRange", Segment(0x55, 0, 0, 0, 0), 0, -2, -3},
        {"SecondCommandBad", Join(GoodPush, Segment(0x00, 0, 1, 0, 0)), 0, -2, -3},
    };
}

class KcpBadInputTest : public ::testing::TestWithParam<BadInput> {};

// Two control objects with the same history; the bad datagram goes to one of
// them only, and afterwards both must behave identically.
TEST_P(KcpBadInputTest, IsRefusedAndChangesNothing) {
    const BadInput& c = GetParam();
    Handle bad(0x01020304);
    Handle twin(0x01020304);
    for (Handle* h : {&bad, &twin}) {
        ikcp_update(h->kcp, 1000);
        ASSERT_EQ(ikcp_send(h->kcp, reinterpret_cast<const std::uint8_t*>("pending"), 7), 0);
        ikcp_update(h->kcp, 1100);
        h->capture.datagrams.clear();
    }
    const std::int32_t size = c.size == -2 ? static_cast<std::int32_t>(c.datagram.size()) : c.size;
    const std::uint8_t* data = c.nullData ? nullptr : c.datagram.data();
    Bytes storage = c.datagram;
    if (!c.nullData && data == nullptr) {
        storage.resize(1);  // keep a valid pointer for the empty datagram
        data = storage.data();
    }
    EXPECT_EQ(ikcp_input(bad.kcp, data, c.offset, size), c.expected);

    for (Handle* h : {&bad, &twin}) {
        ikcp_update(h->kcp, 1200);
        ikcp_flush(h->kcp);
    }
    EXPECT_EQ(bad.capture.datagrams, twin.capture.datagrams);
    EXPECT_EQ(ikcp_peeksize(bad.kcp), ikcp_peeksize(twin.kcp));
    EXPECT_EQ(ikcp_waitsnd(bad.kcp), ikcp_waitsnd(twin.kcp));
    EXPECT_EQ(ikcp_check(bad.kcp, 1200), ikcp_check(twin.kcp, 1200));

    // The control object still takes good input afterwards.
    EXPECT_EQ(ikcp_input(bad.kcp, GoodPush.data(), 0, static_cast<std::int32_t>(GoodPush.size())), 0);
    EXPECT_EQ(ikcp_peeksize(bad.kcp), 4);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, KcpBadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& param) { return param.param.name; });

TEST(KcpWireTest, HugeRoundTripsKeepTheTimeoutBounded) {
    // Nothing gets through until the segment's time-out has grown to its
    // bound; then the acknowledgement of its latest transmission comes back
    // after 59 s. The time-out stays within its upper bound and the timer
    // keeps working.
    Handle a(0x01020304);
    std::uint32_t now = 1000;
    ikcp_update(a.kcp, now);
    ASSERT_EQ(ikcp_send(a.kcp, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);
    std::uint32_t last = 0;
    std::uint32_t wait = 0;
    while (wait < 50'000 && now < 1000 + 600'000) {
        now += 100;
        ikcp_update(a.kcp, now);
        if (!a.capture.datagrams.empty()) {
            const std::uint32_t ts = kcptest::Le32(a.capture.datagrams.back().data() + 8);
            wait = last == 0 ? 0 : ts - last;
            last = ts;
            a.capture.datagrams.clear();
        }
    }
    ASSERT_GE(wait, 50'000u);
    while (now < last + 59'000) {
        now += 100;
        ikcp_update(a.kcp, now);
    }
    ASSERT_TRUE(a.capture.datagrams.empty());
    Bytes ack = Segment(0x52, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        ack[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(last >> (8 * i));
    }
    ASSERT_EQ(ikcp_input(a.kcp, ack.data(), 0, static_cast<std::int32_t>(ack.size())), 0);
    ASSERT_EQ(ikcp_waitsnd(a.kcp), 0);
    ASSERT_EQ(ikcp_send(a.kcp, reinterpret_cast<const std::uint8_t*>("y"), 1), 0);
    now += 100;
    ikcp_update(a.kcp, now);
    const std::uint32_t sent = now;
    ASSERT_EQ(a.capture.datagrams.size(), 1u);
    a.capture.datagrams.clear();
    while (a.capture.datagrams.empty() && now < sent + 200'000) {
        now += 10;
        ikcp_update(a.kcp, now);
    }
    ASSERT_FALSE(a.capture.datagrams.empty());
    EXPECT_EQ(a.capture.datagrams[0][4], 0x51);
    // Resent after the largest time-out (60 s) plus its slack of one eighth.
    EXPECT_GE(now, sent + 60'000u);
    EXPECT_LE(now, sent + 60'000u + 7'500u + 100u);
}

} // namespace
