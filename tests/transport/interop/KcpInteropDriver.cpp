// Sends messages of 1 byte to 64 KiB through the binding to an echo peer on
// 127.0.0.1 and checks that each comes back once, in order, byte-exact.
// Usage: kcp_interop_driver PORT CONV [LOSS_PERCENT] [SEED]
// Optional loss drops that share of datagrams both ways, on our side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "transport/Kcp.h"

namespace {

using transport::Kcp;
using Bytes = std::vector<std::uint8_t>;

struct Link {
    int fd = -1;
    std::uint32_t loss = 0;
    std::uint64_t rng = 1;
    std::uint64_t sent = 0;
    std::uint64_t dropped = 0;

    bool Drop() {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        const bool drop = (rng >> 33) % 100 < loss;
        dropped += drop ? 1 : 0;
        return drop;
    }
};

std::int32_t Output(const std::uint8_t* buf, std::int32_t len, void*, void* user) {
    auto* link = static_cast<Link*>(user);
    ++link->sent;
    if (!link->Drop()) {
        (void)send(link->fd, buf, static_cast<std::size_t>(len), 0);
    }
    return 0;
}

Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    return b;
}

std::uint32_t NowMs(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT CONV [LOSS_PERCENT] [SEED]\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const auto conv = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));
    Link link;
    link.loss = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
    link.rng = argc > 4 ? std::strtoull(argv[4], nullptr, 10) | 1 : 1;

    link.fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (link.fd < 0 || connect(link.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        std::perror("socket");
        return 1;
    }
    const int bufferBytes = 4 << 20;
    setsockopt(link.fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(link.fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    // Sizes at the fragment boundaries (MSS 1376), then a seeded mix.
    std::vector<std::size_t> sizes = {1, 2, 23, 24, 25, 1375, 1376, 1377, 2752, 2753, 4096, 16384, 65535, 65536};
    std::uint32_t s = 12345;
    for (int i = 0; i < 40; ++i) {
        s = s * 1664525u + 1013904223u;
        sizes.push_back(1 + (s >> 8) % 65536);
    }
    std::vector<Bytes> messages;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        messages.push_back(Pattern(sizes[i], static_cast<std::uint32_t>(i) * 7919u));
    }

    void* kcp = Kcp::KcpCreate(conv, &link);
    Kcp::KcpSetoutput(kcp, &Output);
    Kcp::KcpNodelay(kcp, 1, 10, 2, 1);
    Kcp::KcpWndsize(kcp, 256, 256);
    Kcp::KcpSetmtu(kcp, 1400);

    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t deadline = 20'000;
    std::size_t queued = 0;
    std::size_t echoed = 0;
    std::uint64_t bytes = 0;
    Bytes datagram(65536);
    Bytes message(70000);
    int status = 0;
    while (echoed < messages.size()) {
        const std::uint32_t now = NowMs(start);
        if (now > deadline) {
            std::fprintf(stderr, "timed out after %zu of %zu messages\n", echoed, messages.size());
            status = 1;
            break;
        }
        while (queued < messages.size() && Kcp::KcpWaitsnd(kcp) < 200) {
            const Bytes& m = messages[queued++];
            if (Kcp::KcpSend(kcp, std::span<const std::uint8_t>(m), static_cast<std::int32_t>(m.size())) != 0) {
                std::fprintf(stderr, "send refused\n");
                return 1;
            }
        }
        pollfd p{link.fd, POLLIN, 0};
        poll(&p, 1, 2);
        for (;;) {
            const ssize_t n = recv(link.fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            if (link.Drop()) {
                continue;
            }
            const std::int32_t rc = Kcp::KcpInput(kcp, std::span<const std::uint8_t>(datagram), 0, static_cast<std::int32_t>(n));
            if (rc != 0) {
                std::fprintf(stderr, "peer datagram refused: %d\n", rc);
                return 1;
            }
        }
        Kcp::KcpUpdate(kcp, NowMs(start));
        for (std::int32_t n; (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(message), 70000)) >= 0;) {
            const Bytes& expected = messages[echoed];
            if (static_cast<std::size_t>(n) != expected.size() ||
                !std::equal(expected.begin(), expected.end(), message.begin())) {
                std::fprintf(stderr, "echo %zu differs: %d bytes, expected %zu\n", echoed, n, expected.size());
                return 1;
            }
            bytes += static_cast<std::uint64_t>(n);
            if (++echoed == messages.size()) {
                break;
            }
        }
    }
    std::printf("%zu messages (%llu bytes) echoed byte-exact in %u ms; %llu datagrams sent, %llu dropped\n", echoed,
                static_cast<unsigned long long>(bytes), NowMs(start), static_cast<unsigned long long>(link.sent),
                static_cast<unsigned long long>(link.dropped));
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
