// The binding against the real library, loaded through the run path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/corelib/Exceptions.h"
#include "transport/Kcp.h"
#include "transport/NativeLibrary.h"

namespace {

using transport::Kcp;
using Bytes = std::vector<std::uint8_t>;

// One direction of the in-memory link, passed to the library as the user pointer. self is the
// sending control object. It is filled in after creation, so it must be set before the first
// output.
struct Wire {
    std::deque<Bytes> datagrams;
    void* self = nullptr;
};

// Copies the bytes, because the library reuses its output buffer once the callback returns.
std::int32_t ToWire(const std::uint8_t* buf, std::int32_t len, void* kcp, void* user) {
    auto* wire = static_cast<Wire*>(user);
    EXPECT_EQ(kcp, wire->self);  // the callback names its control object
    wire->datagrams.emplace_back(buf, buf + len);
    return 0;
}

// Deterministic bytes: the seed advances with wrapping 32-bit arithmetic and bits 16 to 23 are
// taken. Seed 1 starts with 198, seed 2 with 140, so neighbouring seeds give different data.
Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    return b;
}

// Two control objects over a lossless in-memory wire, through the binding only.
struct BoundPair {
    // Named for the receiver: a writes into toB and b into toA. The library holds the addresses of
    // these members, which is why the pair cannot be copied.
    Wire toB;
    Wire toA;
    void* a;
    void* b;
    std::uint32_t now = 0;
    BoundPair() : a(Kcp::KcpCreate(42, &toB)), b(Kcp::KcpCreate(42, &toA)) {
        toB.self = a;
        toA.self = b;
        for (void* k : {a, b}) {
            Kcp::KcpSetoutput(k, &ToWire);
            EXPECT_EQ(Kcp::KcpNodelay(k, 1, 10, 2, 1), 0);
            EXPECT_EQ(Kcp::KcpWndsize(k, 256, 256), 0);
            // A segment header takes 24 bytes, which leaves 1176 bytes of payload per segment.
            // Messages are split when they are sent, so the MTU has to be set before the first
            // send.
            EXPECT_EQ(Kcp::KcpSetmtu(k, 1200), 0);
            // Comes after KcpNodelay, which sets the minimum retransmission timeout itself and
            // would overwrite this value.
            Kcp::KcpSetminrto(k, 20);
        }
    }
    ~BoundPair() {
        Kcp::KcpRelease(a);
        Kcp::KcpRelease(b);
    }
    BoundPair(const BoundPair&) = delete;
    BoundPair& operator=(const BoundPair&) = delete;

    // Moves time on by one 10 ms interval, delivers what is in flight, then lets both ends send.
    // What an update sends is delivered in the next Step, so a fresh message needs two Steps to
    // arrive.
    void Step() {
        now += 10;
        // b is fed first. Anything it sends from within KcpInput lands in toA and is still
        // delivered in this Step, while what a sends that way waits in toB for the next.
        for (auto [wire, to] : {std::pair{&toB, b}, std::pair{&toA, a}}) {
            while (!wire->datagrams.empty()) {
                const Bytes d = std::move(wire->datagrams.front());
                wire->datagrams.pop_front();
                EXPECT_EQ(Kcp::KcpInput(to, std::span<const std::uint8_t>(d), 0, static_cast<std::int32_t>(d.size())), 0);
            }
        }
        Kcp::KcpUpdate(a, now);
        Kcp::KcpUpdate(b, now);
    }
};

TEST(KcpBindingTest, MessagesTravelBothWaysThroughTheBinding) {
    BoundPair pair;
    std::vector<Bytes> toB;
    std::vector<Bytes> toA;
    // With 1176 bytes per segment, 1176 just fills one, 1177 needs two and 65536 needs 56.
    for (std::size_t size : {std::size_t{1}, std::size_t{1176}, std::size_t{1177}, std::size_t{65536}}) {
        toB.push_back(Pattern(size, static_cast<std::uint32_t>(size)));
        // The seed differs from the other direction's, so a message handed to the wrong side would
        // not compare equal.
        toA.push_back(Pattern(size, static_cast<std::uint32_t>(size) + 1));
        // One side sends through the span form and the other through the pointer form, which
        // covers both overloads.
        ASSERT_EQ(Kcp::KcpSend(pair.a, std::span<const std::uint8_t>(toB.back()), static_cast<std::int32_t>(size)), 0);
        ASSERT_EQ(Kcp::KcpSend(pair.b, toA.back().data(), static_cast<std::int32_t>(size)), 0);
    }
    std::vector<Bytes> gotB;
    std::vector<Bytes> gotA;
    Bytes buffer(70000);
    // Bounded at 1000 Steps, 10 s of simulated time, so a lost message fails the comparison below
    // instead of hanging the test.
    for (int i = 0; i < 1000 && (gotB.size() < toB.size() || gotA.size() < toA.size()); ++i) {
        pair.Step();
        for (auto [kcp, got] : {std::pair{pair.b, &gotB}, std::pair{pair.a, &gotA}}) {
            // One Step can complete several messages, so it reads until the library returns a
            // negative code.
            for (std::int32_t n; (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(buffer), 70000)) >= 0;) {
                got->emplace_back(buffer.begin(), buffer.begin() + n);
            }
        }
    }
    EXPECT_EQ(gotB, toB);
    EXPECT_EQ(gotA, toA);
    // Delivery does not mean the sender knows of it: the last acknowledgements may still be in
    // flight, and segments count as waiting until they arrive.
    for (int i = 0; i < 100 && (Kcp::KcpWaitsnd(pair.a) > 0 || Kcp::KcpWaitsnd(pair.b) > 0); ++i) {
        pair.Step();
    }
    EXPECT_EQ(Kcp::KcpWaitsnd(pair.a), 0);
    EXPECT_EQ(Kcp::KcpWaitsnd(pair.b), 0);
    // KcpCheck returns the point in time of the next due update, not a delay.
    EXPECT_GE(Kcp::KcpCheck(pair.a, pair.now), pair.now);
    Kcp::KcpFlush(pair.a);
}

TEST(KcpBindingTest, SetinputflushDecidesWhetherInputSends) {
    // A's window holds one segment and a second message waits; B's
    // acknowledgement of the first lets it go: from within KcpInput, unless
    // input flushing was turned off (which keeps nodelay's fast resends).
    for (const std::int32_t on : {1, 0}) {
        BoundPair pair;
        ASSERT_EQ(Kcp::KcpSetinputflush(pair.a, on), 0);
        // The send window becomes 1; a zero leaves the receive window as it was.
        ASSERT_EQ(Kcp::KcpWndsize(pair.a, 1, 0), 0);
        const Bytes message = {7};
        ASSERT_EQ(Kcp::KcpSend(pair.a, message.data(), 1), 0);
        ASSERT_EQ(Kcp::KcpSend(pair.a, message.data(), 1), 0);
        pair.Step();  // A sends the first
        pair.Step();  // B takes it and acknowledges at its tick
        ASSERT_EQ(pair.toA.datagrams.size(), 1u);
        // Drops anything A sent during the two Steps, such as a resend, so that the count below
        // covers just what KcpInput sends.
        pair.toB.datagrams.clear();
        const Bytes ack = pair.toA.datagrams.front();
        pair.toA.datagrams.clear();
        ASSERT_EQ(Kcp::KcpInput(pair.a, std::span<const std::uint8_t>(ack), 0, static_cast<std::int32_t>(ack.size())), 0);
        EXPECT_EQ(pair.toB.datagrams.size(), on != 0 ? 1u : 0u) << "on " << on;
    }
}

TEST(KcpBindingTest, RecvFillsTheCallersArrayInPlaceOrReturnsTheLibrarysCode) {
    BoundPair pair;
    // The filler 0xEE does not occur in the message, so a write outside the five target bytes
    // would show.
    Bytes buffer(16, 0xEE);
    EXPECT_EQ(Kcp::KcpRecv(pair.b, buffer.data(), 16), -1);  // nothing yet
    EXPECT_EQ(Kcp::KcpPeeksize(pair.b), -1);
    const Bytes message = {1, 2, 3, 4, 5};
    ASSERT_EQ(Kcp::KcpSend(pair.a, message.data(), 5), 0);
    pair.Step();
    pair.Step();
    ASSERT_EQ(Kcp::KcpPeeksize(pair.b), 5);
    // The refused read leaves the message queued, and the next call still gets all five bytes.
    EXPECT_EQ(Kcp::KcpRecv(pair.b, buffer.data(), 4), -3);  // too small
    EXPECT_EQ(Kcp::KcpRecv(pair.b, buffer.data() + 3, 5), 5);
    EXPECT_THAT(buffer, ::testing::ElementsAre(0xEE, 0xEE, 0xEE, 1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                               0xEE, 0xEE));
}

TEST(KcpBindingTest, CreatePassesConversationZeroThrough) {
    void* kcp = Kcp::KcpCreate(0, nullptr);
    ASSERT_NE(kcp, nullptr);
    EXPECT_EQ(Kcp::KcpGetconv(kcp), 0u);
    Kcp::KcpRelease(kcp);
    // The conversation number is the first four bytes in little-endian order.
    const Bytes head = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Kcp::KcpGetconv(std::span<const std::uint8_t>(head)), 0x12345678u);
}

TEST(KcpBindingTest, InputWithAnAbsentArrayReachesTheLibrary) {
    void* kcp = Kcp::KcpCreate(1, nullptr);
    // The size 24 is a full header, so the refusal comes from the null pointer and not from a
    // short length.
    EXPECT_EQ(Kcp::KcpInput(kcp, static_cast<const std::uint8_t*>(nullptr), 0, 24), -1);
    EXPECT_EQ(Kcp::KcpInput(kcp, std::span<const std::uint8_t>(), 0, 0), -1);
    Kcp::KcpRelease(kcp);
}

// One bad call and the name of the parameter its error must report.
struct RangeCase {
    std::string name;
    std::string param;
    std::function<void(void*)> call;
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c) { return os << c.name; }

class KcpSpanRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(KcpSpanRangeTest, OutOfBufferArgumentsAreArgumentErrors) {
    void* kcp = Kcp::KcpCreate(1, nullptr);
    try {
        GetParam().call(kcp);
        // Does not leave the test, so the control object is still released.
        ADD_FAILURE() << "no error";
    } catch (const corelib::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), GetParam().param);
    }
    // A refused send must not have queued anything.
    EXPECT_EQ(Kcp::KcpWaitsnd(kcp), 0);
    Kcp::KcpRelease(kcp);
}

// Ten bytes each: offset 10 is the last one allowed, 11 is past the end.
Bytes Ten(10);
Bytes Out(10);

// Sizes are judged from the offset: 4 + 7 = 11 exceeds 10. Adding 2 to 0x7FFFFFFF would overflow
// 32 bits, yet must still be reported. A negative receive length means a peek of that magnitude,
// and INT32_MIN has no positive 32-bit counterpart. The case names become test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Spans, KcpSpanRangeTest,
    ::testing::Values(
        RangeCase{"InputNegativeOffset", "offset", [](void* k) { Kcp::KcpInput(k, std::span<const std::uint8_t>(Ten), -1, 4); }},
        RangeCase{"InputOffsetPastEnd", "offset", [](void* k) { Kcp::KcpInput(k, std::span<const std::uint8_t>(Ten), 11, 0); }},
        RangeCase{"InputSizePastEnd", "size", [](void* k) { Kcp::KcpInput(k, std::span<const std::uint8_t>(Ten), 4, 7); }},
        RangeCase{"InputNegativeSize", "size", [](void* k) { Kcp::KcpInput(k, std::span<const std::uint8_t>(Ten), 0, -1); }},
        RangeCase{"InputHugeSize", "size", [](void* k) { Kcp::KcpInput(k, std::span<const std::uint8_t>(Ten), 2, 0x7FFFFFFF); }},
        RangeCase{"SendPastEnd", "len", [](void* k) { Kcp::KcpSend(k, std::span<const std::uint8_t>(Ten), 11); }},
        RangeCase{"RecvPastEnd", "len", [](void* k) { Kcp::KcpRecv(k, std::span<std::uint8_t>(Out), 11); }},
        RangeCase{"PeekPastEnd", "len", [](void* k) { Kcp::KcpRecv(k, std::span<std::uint8_t>(Out), -11); }},
        RangeCase{"PeekMostNegative", "len", [](void* k) { Kcp::KcpRecv(k, std::span<std::uint8_t>(Out), INT32_MIN); }},
        RangeCase{"GetconvShort", "ptr", [](void*) { Kcp::KcpGetconv(std::span<const std::uint8_t>(Ten).first(3)); }}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

TEST(KcpBindingTest, SpanFormsAcceptRangesThatEndAtTheBuffer) {
    void* kcp = Kcp::KcpCreate(1, nullptr);
    EXPECT_EQ(Kcp::KcpInput(kcp, std::span<const std::uint8_t>(Ten), 10, 0), -1);  // the library's "short"
    EXPECT_EQ(Kcp::KcpSend(kcp, std::span<const std::uint8_t>(Ten), 10), 0);
    EXPECT_EQ(Kcp::KcpSend(kcp, std::span<const std::uint8_t>(Ten), -1), -1);  // the library's code
    // A peek of exactly ten bytes passes the range check; -1 means that nothing has been received,
    // since the send above only queued data locally.
    EXPECT_EQ(Kcp::KcpRecv(kcp, std::span<std::uint8_t>(Out), -10), -1);
    Kcp::KcpRelease(kcp);
}

TEST(KcpBindingTest, MissingLibraryOrEntryPointIsNamed) {
    try {
        transport::NativeLibrary missing("vireo-no-such-library");
        FAIL() << "loaded a missing library";
    } catch (const corelib::Exception& e) {
        // The error must give both the name asked for and the file name derived from it.
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("\"vireo-no-such-library\""));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("libvireo-no-such-library.so"));
    }
    const transport::NativeLibrary kcp("kcp");
    EXPECT_NE(kcp.Symbol("ikcp_input"), nullptr);
    try {
        kcp.Symbol("ikcp_nothing");
        FAIL() << "found a missing entry point";
    } catch (const corelib::Exception& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("\"ikcp_nothing\""));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("\"kcp\""));
    }
}

TEST(KcpBindingTest, FirstUseFromManyThreadsAtOnce) {
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 8; ++t) {
        // t is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            // Spins until all threads exist, so that their first calls overlap as closely as
            // possible.
            while (!go.load()) {
            }
            void* kcp = Kcp::KcpCreate(t, nullptr);
            const Bytes m(3000, static_cast<std::uint8_t>(t));
            // At the default MTU of 1400 a segment carries 1376 bytes, so 3000 bytes make three:
            // 1376, 1376 and 248. The thread's own number as conversation shows up mixed control
            // objects.
            if (kcp == nullptr || Kcp::KcpSend(kcp, m.data(), 3000) != 0 || Kcp::KcpWaitsnd(kcp) != 3 ||
                Kcp::KcpGetconv(kcp) != t) {
                ++failures;
            }
            Kcp::KcpRelease(kcp);
        });
    }
    go = true;
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
