// A lossy UDP relay on 127.0.0.1 for the interoperability runs: it forwards
// datagrams between the first client that writes to it and a server port,
// dropping, duplicating and holding back datagrams on a seeded schedule, each
// direction drawn on its own. It prints its port, then serves until the time
// limit or until it is killed.
// Usage: kcp_relay SERVER_PORT LOSS% DUP% REORDER% DELAY_MS SEED SECONDS
// A held-back datagram waits DELAY_MS plus 5 to 25 ms more, so later ones pass it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A signal handler may portably write only a flag of this kind; the main loop checks it once a
// round.
volatile sig_atomic_t stopping = 0;

class Rng {
public:
    // An xorshift generator whose state is zero yields only zeros; the added 1 keeps seed 0 away
    // from that.
    explicit Rng(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    // Gives 0 to n - 1, so n must not be zero.
    std::uint32_t Below(std::uint32_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16) % n;
    }
    // A p of 0 never hits and 100 or more always does. The generator advances either way, so a
    // rate of zero still uses up its draw.
    bool Percent(std::uint32_t p) { return Below(100) < p; }

private:
    std::uint64_t state_;
};

// A datagram waiting for its send time. order is a running number that breaks ties, because a
// priority queue does not keep equal entries in arrival order.
struct Pending {
    Clock::time_point at;
    std::uint64_t order;
    bool toServer;
    std::vector<std::uint8_t> bytes;
    // With std::greater this puts the earliest entry on top, and the lower order first among equal
    // times.
    bool operator>(const Pending& o) const { return at != o.at ? at > o.at : order > o.order; }
};

struct Conditions {
    std::uint32_t loss;
    std::uint32_t duplicate;
    std::uint32_t reorder;
    std::chrono::milliseconds delay;
};

struct Counts {
    std::uint64_t in = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t held = 0;
};

// Port zero lets the system choose a free port; failure ends the process.
int Bind() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("relay socket");
        std::exit(1);
    }
    const int bufferBytes = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s SERVER_PORT LOSS%% DUP%% REORDER%% DELAY_MS SEED SECONDS\n", argv[0]);
        return 2;
    }
    auto arg = [&](int i) { return static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
    const Conditions cond{arg(2), arg(3), arg(4), std::chrono::milliseconds(arg(5))};
    const std::uint64_t seed = std::strtoull(argv[6], nullptr, 10);
    const auto limit = Clock::now() + std::chrono::seconds(arg(7));
    // Killed at the end of a run: still report what was done to the traffic.
    signal(SIGTERM, [](int) { stopping = 1; });

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(arg(1)));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int front = Bind();  // faces the client
    const int back = Bind();   // faces the server
    // Connecting a UDP socket sends nothing. It fixes the destination for send() and makes the
    // system drop datagrams from other addresses.
    if (connect(back, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        std::perror("relay connect");
        return 1;
    }
    sockaddr_in self{};
    socklen_t selfLen = sizeof self;
    getsockname(front, reinterpret_cast<sockaddr*>(&self), &selfLen);
    std::printf("%u\n", ntohs(self.sin_port));
    std::fflush(stdout);

    // Each direction has its own generator, so traffic one way does not shift the draws of the
    // other. Run seed 1 gives 3 and 4, seed 2 gives 5 and 6, so neighbouring runs share no stream.
    Rng rng[2] = {Rng(seed * 2 + 1), Rng(seed * 2 + 2)};
    Counts counts[2];
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
    std::uint64_t order = 0;
    sockaddr_in client{};
    bool haveClient = false;
    std::vector<std::uint8_t> buf(65536);

    // Decides the fate of the n bytes in buf. The draws come in a fixed order, loss, then
    // duplication, then holding for each copy, and changing it would change the schedule a seed
    // produces.
    auto take = [&](bool toServer, std::size_t n) {
        Rng& r = rng[toServer ? 0 : 1];
        Counts& c = counts[toServer ? 0 : 1];
        ++c.in;
        if (r.Percent(cond.loss)) {
            ++c.dropped;
            return;
        }
        const bool twice = r.Percent(cond.duplicate);
        c.duplicated += twice ? 1 : 0;
        // Each copy draws its own hold, so a duplicate can arrive well after its twin.
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            auto at = Clock::now() + cond.delay;
            if (r.Percent(cond.reorder)) {
                ++c.held;
                // Below(21) gives 0 to 20, so the extra wait is 5 to 25 ms; with a delay of 10 the
                // copy leaves after 15 to 35 ms.
                at += std::chrono::milliseconds(5 + r.Below(21));
            }
            // The bytes are copied because buf is overwritten by the next receive.
            queue.push({at, order++, toServer, std::vector<std::uint8_t>(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n))});
        }
    };

    while (stopping == 0 && Clock::now() < limit) {
        const auto now = Clock::now();
        while (!queue.empty() && queue.top().at <= now) {
            // p refers to the entry inside the queue, so the pop must come after the send.
            const Pending& p = queue.top();
            if (p.toServer) {
                (void)send(back, p.bytes.data(), p.bytes.size(), 0);
            } else if (haveClient) {
                (void)sendto(front, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client),
                             sizeof client);
            }
            queue.pop();
        }
        // With nothing queued the loop still wakes every 50 ms to look at the time limit.
        int wait = 50;
        if (!queue.empty()) {
            // Entries already due were sent above, so this is positive. For example 1500 us
            // becomes (1500 + 999) / 1000 = 2 ms.
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(queue.top().at - now).count();
            wait = static_cast<int>((us + 999) / 1000);  // rounded up: no spinning in the last millisecond
        }
        pollfd fds[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
        poll(fds, 2, wait);
        // Both sockets are read until empty without asking which one poll reported; the reads do
        // not block.
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = recvfrom(front, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                break;
            }
            // Replies go to whoever wrote last, so a client that comes back on another port is
            // followed.
            client = from;
            haveClient = true;
            take(true, static_cast<std::size_t>(n));
        }
        for (;;) {
            const ssize_t n = recv(back, buf.data(), buf.size(), MSG_DONTWAIT);
            // Covers an empty socket and also an error, such as a refused connection while no
            // server listens; the relay carries on after either.
            if (n < 0) {
                break;
            }
            take(false, static_cast<std::size_t>(n));
        }
    }
    // Index 0 is the direction to the server. Held counts copies while the other figures count
    // datagrams, so it can exceed the number that came in. Entries still queued at the end are not
    // sent.
    for (int d = 0; d < 2; ++d) {
        std::fprintf(stderr, "relay %s: %llu in, %llu dropped, %llu duplicated, %llu held back\n",
                     d == 0 ? "to server" : "to client", static_cast<unsigned long long>(counts[d].in),
                     static_cast<unsigned long long>(counts[d].dropped),
                     static_cast<unsigned long long>(counts[d].duplicated), static_cast<unsigned long long>(counts[d].held));
    }
    return 0;
}
