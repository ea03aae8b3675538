// Throughput of an in-process pair of control objects driven through the
// binding, over a lossless and a 5%-loss simulated link (fast mode, 10 ms
// simulated ticks). Each iteration moves a batch of messages A to B.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/platform/kcp/SimLink.h"
#include "transport/Kcp.h"

namespace {

using transport::Kcp;

// Handed to KCP as the user pointer, which is how the output callback finds its link and the time.
// It must stay in place until the control object is released.
struct Side {
    void* kcp = nullptr;
    kcptest::SimLink* out = nullptr;
    const std::uint32_t* clock = nullptr;
};

// KCP calls this with a finished packet. The callback gets no time argument, so the simulated time
// is read through the shared clock pointer.
std::int32_t ToLink(const std::uint8_t* buf, std::int32_t len, void*, void* user) {
    auto* side = static_cast<Side*>(user);
    side->out->Push(*side->clock, buf, len);
    return 0;
}

void BM_KcpPair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    kcptest::LinkConditions link;
    link.lossPercent = static_cast<std::uint32_t>(state.range(1));
    link.delayMs = 10;
    kcptest::SimLink ab(link, 1);
    kcptest::SimLink ba(link, 2);
    std::uint32_t now = 0;
    Side a{nullptr, &ab, &now};
    Side b{nullptr, &ba, &now};
    for (Side* s : {&a, &b}) {
        // Both ends need the same conversation number, as KCP rejects input carrying another one.
        s->kcp = Kcp::KcpCreate(7, s);
        Kcp::KcpSetoutput(s->kcp, &ToLink);
        // No-delay mode, a 10 ms flush interval, resend after two skipping acknowledgements, and
        // congestion control off.
        Kcp::KcpNodelay(s->kcp, 1, 10, 2, 1);
        Kcp::KcpWndsize(s->kcp, 256, 256);
    }
    const std::vector<std::uint8_t> message(size, 0x5A);
    std::vector<std::uint8_t> buffer(size + 1);
    constexpr int Batch = 64;
    std::int64_t messages = 0;
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) {
            Kcp::KcpSend(a.kcp, message.data(), static_cast<std::int32_t>(size));
        }
        int received = 0;
        // Runs simulated time forward until the whole batch has arrived. On the lossy link this
        // relies on KCP resending, so lost packets show up as extra rounds.
        while (received < Batch) {
            now += 10;
            ab.Deliver(now, [&](const std::vector<std::uint8_t>& d) {
                Kcp::KcpInput(b.kcp, d.data(), 0, static_cast<std::int32_t>(d.size()));
            });
            // The return link carries B's acknowledgements, without which A's send window would
            // fill up and stall.
            ba.Deliver(now, [&](const std::vector<std::uint8_t>& d) {
                Kcp::KcpInput(a.kcp, d.data(), 0, static_cast<std::int32_t>(d.size()));
            });
            Kcp::KcpUpdate(a.kcp, now);
            Kcp::KcpUpdate(b.kcp, now);
            // Drains completed messages until a negative result says none is ready. Left unread,
            // they would use up the receive window.
            while (Kcp::KcpRecv(b.kcp, buffer.data(), static_cast<std::int32_t>(buffer.size())) >= 0) {
                ++received;
            }
        }
        messages += Batch;
    }
    state.SetBytesProcessed(messages * static_cast<std::int64_t>(size));
    state.SetItemsProcessed(messages);
    Kcp::KcpRelease(a.kcp);
    Kcp::KcpRelease(b.kcp);
}

BENCHMARK(BM_KcpPair)
    ->ArgNames({"size", "loss"})
    ->ArgsProduct({{64, 1024, 16384}, {0, 5}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
