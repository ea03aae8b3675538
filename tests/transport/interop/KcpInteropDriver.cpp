// Our side of the interoperability runs, driven through the binding over UDP
// on 127.0.0.1.
//   client PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to an echo at PORT and checks that each message comes back
//     once, in order, byte-exact; prints the completion time.
//   echo CONV PROFILE SECONDS
//     prints its port and sends back every message it receives.
// PROFILE: "game" (nodelay 1, interval 10, resend 2, no congestion window,
// windows 256), "default" (the default retransmission settings: nodelay 0,
// interval 100, no fast resend; no congestion window, windows 256), or the six
// numbers "NODELAY,INTERVAL,RESEND,NC,SNDWND,RCVWND"; MTU 1400 in all.
// LOAD: "large" (54 messages of 1 B to 64 KiB, the fragment boundaries first)
// or "mixed:N" (N messages of 1 B to 8400 B). The Go peer builds the same
// loads from the same generator.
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
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "transport/Kcp.h"

namespace {

using transport::Kcp;
using Bytes = std::vector<std::uint8_t>;

// The user pointer behind Output(). While connected is false there is no address to send to: the
// client sets its peer at once, the echo learns it from the first datagram in Drain().
struct Link {
    int fd = -1;
    sockaddr_in peer{};
    bool connected = false;
    std::uint64_t sent = 0;
};

std::int32_t Output(const std::uint8_t* buf, std::int32_t len, void*, void* user) {
    auto* link = static_cast<Link*>(user);
    // Counted before the peer check, so sent is the number of datagrams KCP produced. The result
    // of sendto is dropped because a failed send looks like a lost datagram, which KCP
    // retransmits.
    ++link->sent;
    if (link->connected) {
        (void)sendto(link->fd, buf, static_cast<std::size_t>(len), 0, reinterpret_cast<const sockaddr*>(&link->peer),
                     sizeof link->peer);
    }
    return 0;
}

// Advances the caller's state and relies on unsigned wrap-around. Callers use the high bits, since
// the low bits of such a generator repeat quickly.
std::uint32_t Lcg(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

// The seed is taken by value, so filling a message leaves the caller's generator where it was.
Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(Lcg(seed) >> 24);
    }
    return b;
}

// The run's seed decides only the drawn sizes. The content of message i comes from i * 7919 alone,
// so equal positions and sizes give equal bytes in every run. An unrecognised load yields an empty
// list, which Client() reports.
std::vector<Bytes> MakeLoad(const std::string& load, std::uint32_t seed) {
    std::vector<std::size_t> sizes;
    std::uint32_t s = seed;
    // At 1376 bytes a fragment, 1376 fits in one, 1377 needs two, 2752 fills two and 2753 needs
    // three.
    if (load == "large") {
        // The fragment boundaries (MSS 1376), then a seeded mix.
        sizes = {1, 2, 23, 24, 25, 1375, 1376, 1377, 2752, 2753, 4096, 16384, 65535, 65536};
        for (int i = 0; i < 40; ++i) {
            // The remainder is 0 to 65535 and the added 1 makes it 1 to 65536, so no message is
            // empty.
            sizes.push_back(1 + (Lcg(s) >> 8) % 65536);
        }
    } else if (load.rfind("mixed:", 0) == 0) {
        const unsigned long n = std::strtoul(load.c_str() + 6, nullptr, 10);
        for (unsigned long i = 0; i < n; ++i) {
            sizes.push_back(1 + (Lcg(s) >> 8) % 8400);
        }
    }
    std::vector<Bytes> messages;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The index seeds each message differently, so two messages of the same size can be told
        // apart if they arrive out of order.
        messages.push_back(Pattern(sizes[i], static_cast<std::uint32_t>(i) * 7919u));
    }
    return messages;
}

// The settings of a profile: nodelay, interval, resend, nc, sndwnd, rcvwnd.
bool Settings(const std::string& profile, std::int32_t (&v)[6]) {
    if (profile == "game") {
        const std::int32_t game[6] = {1, 10, 2, 1, 256, 256};
        std::copy(game, game + 6, v);
        return true;
    }
    if (profile == "default") {
        const std::int32_t defaults[6] = {0, 100, 0, 1, 256, 256};
        std::copy(defaults, defaults + 6, v);
        return true;
    }
    // Any other settings as six comma-separated numbers, for trying by hand.
    return std::sscanf(profile.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6;
}

// Returns false before touching kcp when the profile is neither a known name nor six numbers; v is
// read only once it is filled.
bool Configure(void* kcp, const std::string& profile) {
    std::int32_t v[6];
    if (!Settings(profile, v)) {
        return false;
    }
    Kcp::KcpNodelay(kcp, v[0], v[1], v[2], v[3]);
    Kcp::KcpWndsize(kcp, v[4], v[5]);
    // Less the 24-byte KCP header this leaves the 1376-byte fragment that the large load is built
    // around.
    Kcp::KcpSetmtu(kcp, 1400);
    return true;
}

// The port is left at zero, so the system picks a free one. A failure ends the process, so callers
// need not check the descriptor.
int OpenSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
        std::perror("socket");
        std::exit(1);
    }
    // Asks for 4 MiB each way so that a burst between two polls fits; the system may grant less.
    const int bufferBytes = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    return fd;
}

// KCP's clock is a 32-bit millisecond count. Counting from start on the steady clock keeps it
// small and unaffected by changes to the wall clock.
std::uint32_t NowMs(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Feeds every datagram waiting on the socket; the sender becomes the peer.
bool Drain(void* kcp, Link& link, Bytes& datagram) {
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(link.fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
        // A negative result normally means the socket is empty; other receive errors end the loop
        // in the same way.
        if (n < 0) {
            return true;
        }
        // Only the first sender is adopted. The client has connected set beforehand, so its peer
        // stays as configured.
        if (!link.connected) {
            link.peer = from;
            link.connected = true;
        }
        // The vector keeps its full size, so n tells KCP how much of it this datagram filled.
        const std::int32_t rc = Kcp::KcpInput(kcp, std::span<const std::uint8_t>(datagram), 0, static_cast<std::int32_t>(n));
        if (rc != 0) {
            std::fprintf(stderr, "peer datagram refused: %d\n", rc);
            return false;
        }
    }
}

// Returns 0 when every message came back, 1 when the run failed or timed out, and 2 for unusable
// arguments.
int Client(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s client PORT CONV PROFILE LOAD SEED TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    Link link;
    link.fd = OpenSocket();
    link.peer.sin_family = AF_INET;
    link.peer.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
    link.peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    link.connected = true;
    // Base 0 accepts a 0x prefix, so the conversation may be given in hexadecimal.
    const auto conv = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
    const std::string profile = argv[4];
    const std::vector<Bytes> messages = MakeLoad(argv[5], static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    const auto deadline = static_cast<std::uint32_t>(std::strtoul(argv[7], nullptr, 10));
    if (messages.empty()) {
        std::fprintf(stderr, "unknown load %s\n", argv[5]);
        return 2;
    }

    // KCP hands &link back on each output call, so link must outlive kcp.
    void* kcp = Kcp::KcpCreate(conv, &link);
    Kcp::KcpSetoutput(kcp, &Output);
    if (!Configure(kcp, profile)) {
        std::fprintf(stderr, "unknown profile %s\n", profile.c_str());
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    std::size_t queued = 0;
    std::size_t echoed = 0;
    std::uint64_t bytes = 0;
    Bytes datagram(65536);
    Bytes message(70000);
    int status = 0;
    while (echoed < messages.size()) {
        if (NowMs(start) > deadline) {
            std::fprintf(stderr, "timed out after %zu of %zu messages\n", echoed, messages.size());
            status = 1;
            break;
        }
        // KcpWaitsnd counts fragments, not messages. The check comes before a whole message is
        // added, so the queue can pass 200: 199 waiting plus a 64 KiB message of 48 fragments
        // makes 247.
        while (queued < messages.size() && Kcp::KcpWaitsnd(kcp) < 200) {
            const Bytes& m = messages[queued++];
            if (Kcp::KcpSend(kcp, std::span<const std::uint8_t>(m), static_cast<std::int32_t>(m.size())) != 0) {
                std::fprintf(stderr, "send refused\n");
                return 1;
            }
        }
        pollfd p{link.fd, POLLIN, 0};
        // Waits at most 1 ms, so the update below keeps running retransmission timers even when
        // nothing arrives.
        poll(&p, 1, 1);
        if (!Drain(kcp, link, datagram)) {
            return 1;
        }
        // Runs after the input, so acknowledgements just read are taken into account before
        // anything is sent again.
        Kcp::KcpUpdate(kcp, NowMs(start));
        for (std::int32_t n; (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(message), 70000)) >= 0;) {
            // Reply k is compared with message k, so a lost, repeated or reordered message shows
            // up as a difference.
            const Bytes& expected = messages[echoed];
            if (static_cast<std::size_t>(n) != expected.size() ||
                !std::equal(expected.begin(), expected.end(), message.begin())) {
                std::fprintf(stderr, "echo %zu differs: %d bytes, expected %zu\n", echoed, n, expected.size());
                return 1;
            }
            bytes += static_cast<std::uint64_t>(n);
            // Leaving at the last message keeps messages[echoed] in range for the next read.
            if (++echoed == messages.size()) {
                break;
            }
        }
    }
    // Also printed after a timeout, with the partial count; the exit status tells the two apart.
    std::printf("%zu messages (%llu bytes) echoed byte-exact in %u ms; %llu datagrams sent\n", echoed,
                static_cast<unsigned long long>(bytes), NowMs(start), static_cast<unsigned long long>(link.sent));
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return status;
}

// Runs for its whole time limit and then returns 0, whatever the number of messages echoed.
int Echo(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s echo CONV PROFILE SECONDS\n", argv[0]);
        return 2;
    }
    Link link;
    link.fd = OpenSocket();
    sockaddr_in self{};
    socklen_t selfLen = sizeof self;
    // The system chose the port, so it has to be read back before it can be printed.
    getsockname(link.fd, reinterpret_cast<sockaddr*>(&self), &selfLen);
    const auto conv = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0));
    // Kept as 32-bit milliseconds, so SECONDS must not exceed 4294967.
    const auto limit = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)) * 1000u;

    void* kcp = Kcp::KcpCreate(conv, &link);
    Kcp::KcpSetoutput(kcp, &Output);
    if (!Configure(kcp, argv[3])) {
        std::fprintf(stderr, "unknown profile %s\n", argv[3]);
        return 2;
    }
    std::printf("%u\n", ntohs(self.sin_port));
    // Output to a pipe is buffered in blocks, so without the flush a reader waiting for the port
    // would not see it until exit.
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    Bytes datagram(65536);
    // 131072 bytes, twice the largest message that the client's loads contain.
    Bytes message(1 << 17);
    while (NowMs(start) < limit) {
        pollfd p{link.fd, POLLIN, 0};
        poll(&p, 1, 1);
        if (!Drain(kcp, link, datagram)) {
            return 1;
        }
        Kcp::KcpUpdate(kcp, NowMs(start));
        for (std::int32_t n; (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(message), 1 << 17)) >= 0;) {
            // KcpSend copies the bytes into its own queue, so the same buffer can take the next
            // message at once. The reply leaves with a later update.
            if (Kcp::KcpSend(kcp, std::span<const std::uint8_t>(message), n) != 0) {
                std::fprintf(stderr, "send refused\n");
                return 1;
            }
        }
    }
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return 0;
}

} // namespace

// Exit status 2 means wrong usage. A standard exception from either mode, such as one raised while
// calling the binding, becomes a message and status 1.
int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "client") == 0) {
            return Client(argc, argv);
        }
        if (argc > 1 && std::strcmp(argv[1], "echo") == 0) {
            return Echo(argc, argv);
        }
        std::fprintf(stderr, "usage: %s client|echo ...\n", argv[0]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
