// Calls into a control object from within its own output callback, directly
// or through a peer wired straight to it: no harm, and nothing lost.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/kcp/KcpCapture.h"
#include "tests/platform/kcp/KcpForge.h"
#include "tests/platform/kcp/KcpPair.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each end's output is the other end's input, with nothing in between.
struct Wired {
    ikcpcb* self = nullptr;
    ikcpcb* peer = nullptr;
    int depth = 0;
    int deepest = 0;
};

std::int32_t ToPeer(const std::uint8_t* buf, std::int32_t len, ikcpcb*, void* user) {
    auto* w = static_cast<Wired*>(user);
    ++w->depth;
    w->deepest = std::max(w->deepest, w->depth);
    EXPECT_EQ(ikcp_input(w->peer, buf, 0, len), 0);
    --w->depth;
    return 0;
}

TEST(KcpReentryTest, EndsWiredStraightToEachOtherDeliverEverything) {
    // Fast mode answers from input, so every input runs the other end's output
    // back into the end still flushing.
    Wired a;
    Wired b;
    a.self = ikcp_create(3, &a);
    b.self = ikcp_create(3, &b);
    a.peer = b.self;
    b.peer = a.self;
    for (Wired* w : {&a, &b}) {
        ikcp_setoutput(w->self, &ToPeer);
        ikcp_nodelay(w->self, 1, 10, 2, 1);
        ikcp_wndsize(w->self, 64, 128);
    }
    std::vector<Bytes> sent[2];
    for (std::uint32_t i = 0; i < 40; ++i) {
        for (int side = 0; side < 2; ++side) {
            sent[side].push_back(MakeMessage(i * 2 + static_cast<std::uint32_t>(side), 1 + (i * 977) % 5000));
            ASSERT_EQ(ikcp_send(side == 0 ? a.self : b.self, sent[side].back().data(),
                                static_cast<std::int32_t>(sent[side].back().size())),
                      0);
        }
    }
    std::vector<Bytes> got[2];
    Bytes buffer(8192);
    for (std::uint32_t now = 0; now < 2000; now += 10) {
        ikcp_update(a.self, now);
        ikcp_update(b.self, now);
        for (int side = 0; side < 2; ++side) {
            ikcpcb* to = side == 0 ? b.self : a.self;
            for (std::int32_t n; (n = ikcp_recv(to, buffer.data(), 8192)) >= 0;) {
                got[side].emplace_back(buffer.begin(), buffer.begin() + n);
            }
        }
    }
    EXPECT_EQ(got[0], sent[0]);
    EXPECT_EQ(got[1], sent[1]);
    EXPECT_EQ(ikcp_waitsnd(a.self), 0);
    EXPECT_EQ(ikcp_waitsnd(b.self), 0);
    // Each output ran at most once inside the other end's: the fed-back
    // datagrams waited instead of nesting further.
    EXPECT_LE(a.deepest, 1);
    EXPECT_LE(b.deepest, 1);
    ikcp_release(a.self);
    ikcp_release(b.self);
}

struct Callback {
    std::string name;
    bool fromInput;  // the output runs within ikcp_input, else within ikcp_update
    int action;      // what the callback does to its own object
};

std::ostream& operator<<(std::ostream& os, const Callback& c) { return os << c.name; }

// Throw: the first call fails as a send on a closed socket might.
enum Action { Release = 0, SetMtu = 1, FlushAgain = 2, UpdateAgain = 3, Throw = 4 };

struct Probe {
    ikcpcb* kcp = nullptr;
    int action = 0;
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    std::int32_t mtuResult = 0;
};

std::int32_t Act(const std::uint8_t*, std::int32_t, ikcpcb* kcp, void* user) {
    auto* p = static_cast<Probe*>(user);
    EXPECT_EQ(kcp, p->kcp);
    ++p->calls;
    struct Depth {
        int& depth;
        explicit Depth(Probe& probe) : depth(probe.depth) { probe.deepest = std::max(probe.deepest, ++depth); }
        ~Depth() { --depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(*p);
    switch (p->action) {
    case Release: ikcp_release(kcp); break;
    case SetMtu: p->mtuResult = ikcp_setmtu(kcp, 200); break;
    case FlushAgain: ikcp_flush(kcp); break;
    case UpdateAgain: ikcp_update(kcp, 100'000); break;
    default:
        if (p->calls == 1) {
            throw std::runtime_error("socket closed");
        }
        break;
    }
    return 0;
}

class KcpCallbackTest : public ::testing::TestWithParam<Callback> {};

// The callback's object has three datagrams of data to send in one flush
// (the peer's window opens for them), so the flush goes on after the
// callback's call.
TEST_P(KcpCallbackTest, ActsOnItsOwnObjectSafely) {
    const Callback& c = GetParam();
    Probe probe;
    probe.kcp = ikcp_create(5, &probe);
    ikcp_setoutput(probe.kcp, &Act);
    ikcp_nodelay(probe.kcp, 1, 10, 0, 1);
    ikcp_setinputflush(probe.kcp, c.fromInput ? 1 : 0);
    ikcp_update(probe.kcp, 0);
    // The peer has room for one segment: the first message goes alone.
    SegmentFields f;
    f.conv = 5;
    f.wnd = 1;
    ASSERT_EQ(Input(probe.kcp, MakeSegment(f)), 0);
    probe.action = FlushAgain;
    std::uint8_t one = 1;
    ASSERT_EQ(ikcp_send(probe.kcp, &one, 1), 0);
    ikcp_flush(probe.kcp);
    ASSERT_EQ(probe.calls, 1);
    const Bytes full(1376, 7);  // one segment fills a datagram
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ikcp_send(probe.kcp, full.data(), 1376), 0);
    }
    probe.action = c.action;
    probe.calls = 0;
    probe.deepest = 0;
    // The peer acknowledges it and opens its window.
    f.cmd = 82;
    f.wnd = 128;
    f.una = 1;
    ASSERT_EQ(Input(probe.kcp, MakeSegment(f)), 0);
    if (!c.fromInput) {
        ikcp_update(probe.kcp, 10);
    }
    switch (c.action) {
    case Release:
        EXPECT_EQ(probe.calls, 1);  // nothing more once released; freed after the flush
        break;
    case SetMtu:
        EXPECT_EQ(probe.mtuResult, -1);
        EXPECT_EQ(probe.calls, 3);
        break;
    default:
        EXPECT_EQ(probe.calls, 3);
        EXPECT_EQ(probe.deepest, 1);
        break;
    }
    if (c.action != Release) {
        // The acknowledgement was taken, however the output fared.
        EXPECT_EQ(ikcp_waitsnd(probe.kcp), 3);
        ikcp_release(probe.kcp);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, KcpCallbackTest,
                         ::testing::Values(Callback{"ReleaseFromInput", true, Release},
                                           Callback{"ReleaseFromUpdate", false, Release},
                                           Callback{"SetMtuFromInput", true, SetMtu},
                                           Callback{"FlushAgainFromInput", true, FlushAgain},
                                           Callback{"UpdateAgainFromUpdate", false, UpdateAgain},
                                           // A failed datagram counts as lost: input still reports
                                           // the datagram taken, and the flush goes on.
                                           Callback{"ThrowFromInput", true, Throw},
                                           Callback{"ThrowFromUpdate", false, Throw}),
                         [](const ::testing::TestParamInfo<Callback>& param) { return param.param.name; });

} // namespace
} // namespace kcptest
