// Our side of the interoperability runs, driven through the binding over UDP
// on 127.0.0.1.
//   client PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to an echo at PORT and checks that each message comes back
//     once, in order, byte-exact; prints the completion time and the median
//     time from sending a message to getting it back.
//   echo CONV PROFILE SECONDS
//     prints its port and sends back every message it receives.
//   send PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to a sink at PORT; done once everything is acknowledged.
//   sink CONV PROFILE SECONDS LOAD SEED
//     prints its port, checks that the load arrives once, in order,
//     byte-exact, and prints how many messages it got when it is stopped.
// PROFILE: "game" (nodelay 1, interval 10, resend 2, no congestion window,
// windows 256), "default" (the default retransmission settings: nodelay 0,
// interval 100, no fast resend; no congestion window, windows 256), or the six
// numbers "NODELAY,INTERVAL,RESEND,NC,SNDWND,RCVWND"; MTU 1400 in all.
// LOAD: "large" (54 messages of 1 B to 64 KiB, the fragment boundaries first),
// "mixed:N" (N messages of 1 B to 8400 B) or "sizes:S,S,..." (the sizes given;
// a size written !S is sent but not expected back: a receive window on its
// way cannot hold it). The Go peer builds the same loads from the
// same generator.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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

// The largest message of any load: 255 fragments of 1376 bytes.
constexpr std::size_t LargestMessage = 1 << 19;

volatile sig_atomic_t stopping = 0;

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

struct Load {
    std::vector<Bytes> messages;
    std::vector<bool> comesBack;  // false: more than the echo can hold
};

Load MakeLoad(const std::string& load, std::uint32_t seed) {
    std::vector<std::size_t> sizes;
    std::vector<bool> back;
    std::uint32_t s = seed;
    if (load == "large") {
        // The fragment boundaries (MSS 1376), then a seeded mix.
        sizes = {1, 2, 23, 24, 25, 1375, 1376, 1377, 2752, 2753, 4096, 16384, 65535, 65536};
        for (int i = 0; i < 40; ++i) {
            sizes.push_back(1 + (Lcg(s) >> 8) % 65536);
        }
    } else if (load.rfind("mixed:", 0) == 0) {
        const unsigned long n = std::strtoul(load.c_str() + 6, nullptr, 10);
        for (unsigned long i = 0; i < n; ++i) {
            sizes.push_back(1 + (Lcg(s) >> 8) % 8400);
        }
    } else if (load.rfind("sizes:", 0) == 0) {
        for (const char* p = load.c_str() + 6; *p != '\0';) {
            const bool dropped = *p == '!';
            char* end = nullptr;
            const unsigned long size = std::strtoul(p + (dropped ? 1 : 0), &end, 10);
            if (end == p || size > LargestMessage) {
                return {};
            }
            sizes.push_back(size);
            back.push_back(!dropped);
            p = *end == ',' ? end + 1 : end;
        }
    }
    Load out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out.messages.push_back(Pattern(sizes[i], static_cast<std::uint32_t>(i) * 7919u));
        out.comesBack.push_back(back.empty() || back[i]);
    }
    return out;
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

void* Create(std::uint32_t conv, Link& link, const std::string& profile) {
    std::int32_t v[6];
    if (!Settings(profile, v)) {
        std::fprintf(stderr, "unknown profile %s\n", profile.c_str());
        std::exit(2);
    }
    void* kcp = Kcp::KcpCreate(conv, &link);
    Kcp::KcpSetoutput(kcp, &Output);
    Kcp::KcpNodelay(kcp, v[0], v[1], v[2], v[3]);
    Kcp::KcpWndsize(kcp, v[4], v[5]);
    Kcp::KcpSetmtu(kcp, 1400);
    return kcp;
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

// A socket that sends to PORT on 127.0.0.1.
Link Connect(const char* port) {
    Link link;
    link.fd = OpenSocket();
    link.peer.sin_family = AF_INET;
    link.peer.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)));
    link.peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    link.connected = true;
    return link;
}

// A socket whose port is printed; it answers whoever writes to it first.
Link Listen() {
    Link link;
    link.fd = OpenSocket();
    sockaddr_in self{};
    socklen_t selfLen = sizeof self;
    getsockname(link.fd, reinterpret_cast<sockaddr*>(&self), &selfLen);
    std::printf("%u\n", ntohs(self.sin_port));
    std::fflush(stdout);
    // Stopped at the end of a run: the serving loop ends and reports.
    signal(SIGTERM, [](int) { stopping = 1; });
    return link;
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

// One turn of a loop: wait up to 1 ms for a datagram, take what came, update.
bool Turn(void* kcp, Link& link, Bytes& datagram, std::chrono::steady_clock::time_point start) {
    pollfd p{link.fd, POLLIN, 0};
    poll(&p, 1, 1);
    if (!Drain(kcp, link, datagram)) {
        return false;
    }
    Kcp::KcpUpdate(kcp, NowMs(start));
    return true;
}

struct Sender {
    const char* port;
    std::uint32_t conv;
    std::string profile;
    Load load;
    std::uint32_t deadline;
};

bool ParseSender(int argc, char** argv, Sender& s) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s %s PORT CONV PROFILE LOAD SEED TIMEOUT_MS\n", argv[0], argv[1]);
        return false;
    }
    s.port = argv[2];
    s.conv = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
    s.profile = argv[4];
    s.load = MakeLoad(argv[5], static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    s.deadline = static_cast<std::uint32_t>(std::strtoul(argv[7], nullptr, 10));
    if (s.load.messages.empty()) {
        std::fprintf(stderr, "unknown load %s\n", argv[5]);
        return false;
    }
    return true;
}

// Queues messages while fewer than 200 segments wait; false if one is refused.
bool Queue(void* kcp, const Load& load, std::size_t& queued, std::vector<std::uint32_t>* sentAt, std::uint32_t now) {
    while (queued < load.messages.size() && Kcp::KcpWaitsnd(kcp) < 200) {
        const Bytes& m = load.messages[queued];
        if (sentAt != nullptr) {
            (*sentAt)[queued] = now;
        }
        ++queued;
        if (Kcp::KcpSend(kcp, std::span<const std::uint8_t>(m), static_cast<std::int32_t>(m.size())) != 0) {
            std::fprintf(stderr, "send refused: message %zu of %zu bytes\n", queued - 1, m.size());
            return false;
        }
    }
    return true;
}

// Checks the next message the load expects against what arrived.
bool Expect(const Load& load, std::size_t& next, const Bytes& got, std::int32_t n) {
    while (next < load.messages.size() && !load.comesBack[next]) {
        ++next;
    }
    if (next == load.messages.size()) {
        std::fprintf(stderr, "message beyond the load: %d bytes\n", n);
        return false;
    }
    const Bytes& expected = load.messages[next];
    if (static_cast<std::size_t>(n) != expected.size() || !std::equal(expected.begin(), expected.end(), got.begin())) {
        std::fprintf(stderr, "message %zu differs: %d bytes, expected %zu\n", next, n, expected.size());
        return false;
    }
    ++next;
    return true;
}

std::size_t Expected(const Load& load) {
    return static_cast<std::size_t>(std::count(load.comesBack.begin(), load.comesBack.end(), true));
}

int Client(int argc, char** argv) {
    Sender s;
    if (!ParseSender(argc, argv, s)) {
        return 2;
    }
    Link link = Connect(s.port);
    void* kcp = Create(s.conv, link, s.profile);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t count = s.load.messages.size();
    std::vector<std::uint32_t> sentAt(count);
    std::vector<std::uint32_t> latency;
    std::size_t queued = 0;
    std::size_t next = 0;
    std::size_t echoed = 0;
    std::uint64_t bytes = 0;
    Bytes datagram(65536);
    Bytes message(LargestMessage);
    int status = 0;
    const std::size_t expected = Expected(s.load);
    while (echoed < expected) {
        if (NowMs(start) > s.deadline) {
            std::fprintf(stderr, "timed out after %zu of %zu messages\n", echoed, expected);
            status = 1;
            break;
        }
        if (!Queue(kcp, s.load, queued, &sentAt, NowMs(start)) || !Turn(kcp, link, datagram, start)) {
            return 1;
        }
        for (std::int32_t n; (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(message), static_cast<std::int32_t>(message.size()))) >= 0;) {
            if (!Expect(s.load, next, message, n)) {
                return 1;
            }
            latency.push_back(NowMs(start) - sentAt[next - 1]);
            bytes += static_cast<std::uint64_t>(n);
            if (++echoed == expected) {
                break;
            }
        }
    }
    std::sort(latency.begin(), latency.end());
    std::printf("%zu messages (%llu bytes) echoed byte-exact in %u ms, latency median %u ms; %llu datagrams sent\n",
                echoed, static_cast<unsigned long long>(bytes), NowMs(start),
                latency.empty() ? 0u : latency[latency.size() / 2], static_cast<unsigned long long>(link.sent));
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return status;
}

int Send(int argc, char** argv) {
    Sender s;
    if (!ParseSender(argc, argv, s)) {
        return 2;
    }
    Link link = Connect(s.port);
    void* kcp = Create(s.conv, link, s.profile);
    const auto start = std::chrono::steady_clock::now();
    std::size_t queued = 0;
    Bytes datagram(65536);
    std::uint64_t bytes = 0;
    for (const Bytes& m : s.load.messages) {
        bytes += m.size();
    }
    while (queued < s.load.messages.size() || Kcp::KcpWaitsnd(kcp) > 0) {
        if (NowMs(start) > s.deadline) {
            std::fprintf(stderr, "timed out with %d segments unacknowledged\n", Kcp::KcpWaitsnd(kcp));
            return 1;
        }
        if (!Queue(kcp, s.load, queued, nullptr, 0) || !Turn(kcp, link, datagram, start)) {
            return 1;
        }
    }
    std::printf("%zu messages (%llu bytes) acknowledged in %u ms; %llu datagrams sent\n", s.load.messages.size(),
                static_cast<unsigned long long>(bytes), NowMs(start), static_cast<unsigned long long>(link.sent));
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return 0;
}

// Serves a listening end until the time limit or until stopped, handing
// each message it receives to got; false if the peer's traffic was refused
// or got said so.
template <typename Got>
bool Serve(char** argv, Got&& got) {
    Link link = Listen();
    void* kcp = Create(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0)), link, argv[3]);
    const auto limit = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)) * 1000u;
    const auto start = std::chrono::steady_clock::now();
    Bytes datagram(65536);
    Bytes message(LargestMessage);
    bool ok = true;
    while (ok && stopping == 0 && NowMs(start) < limit) {
        ok = Turn(kcp, link, datagram, start);
        for (std::int32_t n; ok && (n = Kcp::KcpRecv(kcp, std::span<std::uint8_t>(message), static_cast<std::int32_t>(message.size()))) >= 0;) {
            ok = got(kcp, message, n);
        }
    }
    Kcp::KcpRelease(kcp);
    close(link.fd);
    return ok;
}

int Echo(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s echo CONV PROFILE SECONDS\n", argv[0]);
        return 2;
    }
    const bool ok = Serve(argv, [](void* kcp, const Bytes& message, std::int32_t n) {
        if (Kcp::KcpSend(kcp, std::span<const std::uint8_t>(message), n) != 0) {
            std::fprintf(stderr, "send refused\n");
            return false;
        }
        return true;
    });
    return ok ? 0 : 1;
}

int Sink(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s sink CONV PROFILE SECONDS LOAD SEED\n", argv[0]);
        return 2;
    }
    const Load load = MakeLoad(argv[5], static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    if (load.messages.empty()) {
        std::fprintf(stderr, "unknown load %s\n", argv[5]);
        return 2;
    }
    std::size_t next = 0;
    std::size_t received = 0;
    const bool ok = Serve(argv, [&](void*, const Bytes& message, std::int32_t n) {
        ++received;
        return Expect(load, next, message, n);
    });
    std::printf("%zu messages received\n", received);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "client") {
            return Client(argc, argv);
        }
        if (command == "send") {
            return Send(argc, argv);
        }
        if (command == "echo") {
            return Echo(argc, argv);
        }
        if (command == "sink") {
            return Sink(argc, argv);
        }
        std::fprintf(stderr, "usage: %s client|send|echo|sink ...\n", argv[0]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
