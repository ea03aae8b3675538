#pragma once
// One direction of a conversation between two control objects: the messages
// to send, queued a few at a time, and the check of what has arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/kcp/KcpPair.h"

namespace kcptest {

// Sender side of one direction: the messages still to queue and those in flight.
struct Stream {
    ikcpcb* from;
    ikcpcb* to;
    std::int32_t mss;
    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t queued = 0;
    std::size_t received = 0;
};

inline std::vector<std::vector<std::uint8_t>> MakeMessages(std::uint32_t base, std::int32_t mss, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<std::vector<std::uint8_t>> out;
    // Sizes around the fragment boundaries, then a random mix up to 40 fragments.
    const std::size_t m = static_cast<std::size_t>(mss);
    for (std::size_t size : {std::size_t{1}, m - 1, m, m + 1, 2 * m, 2 * m + 1, 40 * m}) {
        out.push_back(MakeMessage(base + static_cast<std::uint32_t>(out.size()), size));
    }
    for (int i = 0; i < 60; ++i) {
        const std::size_t size = rng.Percent(20) ? 1 + rng.Below(40 * static_cast<std::uint32_t>(mss))
                                                 : 1 + rng.Below(3 * static_cast<std::uint32_t>(mss));
        out.push_back(MakeMessage(base + static_cast<std::uint32_t>(out.size()), size));
    }
    return out;
}

// Queues a few messages at a time (so the send queue fills and drains), checks
// what has arrived against what was sent.
inline void Pump(Stream& s) {
    while (s.queued < s.messages.size() && ikcp_waitsnd(s.from) < 64) {
        const auto& m = s.messages[s.queued];
        ASSERT_EQ(ikcp_send(s.from, m.data(), static_cast<std::int32_t>(m.size())), 0);
        ++s.queued;
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const std::int32_t peek = ikcp_peeksize(s.to);
        if (peek < 0) {
            ASSERT_LT(ikcp_recv(s.to, buffer.data(), static_cast<std::int32_t>(buffer.size())), 0);
            break;
        }
        ASSERT_LT(s.received, s.messages.size()) << "a message arrived twice";
        const auto& expected = s.messages[s.received];
        // Peek size reports a message only once it is complete.
        ASSERT_EQ(static_cast<std::size_t>(peek), expected.size()) << "message " << s.received;
        const std::int32_t n = ikcp_recv(s.to, buffer.data(), static_cast<std::int32_t>(buffer.size()));
        ASSERT_EQ(n, peek);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << "message " << s.received;
        ++s.received;
    }
}

} // namespace kcptest
