#pragma once
// Two control objects joined by simulated links, driven by a simulated clock.
// Each side reads that clock plus a skew of its own, so a test can step one
// side's clock; a suspended side neither runs nor takes datagrams, which wait
// on its link until it resumes.
#include <cstdint>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/kcp/ikcp.h"
#include "tests/platform/kcp/SimLink.h"

namespace kcptest {

struct KcpConfig {
    std::int32_t nodelay = 0;
    std::int32_t interval = 100;
    std::int32_t resend = 0;
    std::int32_t nc = 0;
    std::int32_t sndwnd = 32;
    std::int32_t rcvwnd = 128;
    std::int32_t mtu = 1400;
    std::int32_t minrto = -1;  // keep the mode's default
};

// What a game uses: fast resends, a 10 ms tick, no congestion window.
inline KcpConfig Game() {
    KcpConfig c;
    c.nodelay = 1;
    c.interval = 10;
    c.resend = 2;
    c.nc = 1;
    c.sndwnd = 256;
    c.rcvwnd = 256;
    return c;
}

struct Endpoint {
    ikcpcb* kcp = nullptr;
    SimLink* out = nullptr;
    const std::uint32_t* clock = nullptr;
    std::int32_t largestDatagram = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t withoutData = 0;   // datagrams that carry no data segment
    std::uint64_t commands[4] = {};  // segments sent: push, ack, window ask, window tell
    std::uint32_t nextSn = 0;        // one past the highest data sequence number sent
    std::uint32_t una = 0;           // of the latest segment sent
    int dropData = 0;                // the next datagrams carrying data to lose
    int dropAny = 0;                 // the next datagrams of any kind to lose
    std::uint32_t skew = 0;          // added to the pair's clock
    bool suspended = false;
};

inline std::uint32_t Le32(const std::uint8_t* p) {
    // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would
    // overflow int. Bytes 04 03 02 01 give 0x01020304.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t ToLink(const std::uint8_t* buf, std::int32_t len, ikcpcb*, void* user) {
    auto* e = static_cast<Endpoint*>(user);
    e->largestDatagram = std::max(e->largestDatagram, len);
    ++e->datagrams;
    bool data = false;
    for (std::int32_t at = 0; at + IKCP_OVERHEAD <= len;) {
        const std::uint32_t cmd = buf[at + 4];
        if (cmd >= 81 && cmd <= 84) {
            ++e->commands[cmd - 81];
        }
        const std::uint32_t sn = Le32(buf + at + 12);
        if (cmd == 81 && static_cast<std::int32_t>(sn + 1 - e->nextSn) > 0) {
            e->nextSn = sn + 1;
        }
        data = data || cmd == 81;
        e->una = Le32(buf + at + 16);
        at += IKCP_OVERHEAD + static_cast<std::int32_t>(Le32(buf + at + 20));
    }
    e->withoutData += data ? 0 : 1;
    if (e->dropAny > 0 || (data && e->dropData > 0)) {
        --(e->dropAny > 0 ? e->dropAny : e->dropData);
        return 0;
    }
    e->out->Push(*e->clock, buf, len);
    return 0;
}

class KcpPair {
public:
    KcpPair(const KcpConfig& config, const LinkConditions& link, std::uint64_t seed, std::uint32_t conv = 0x5EED)
        : ab_(link, seed * 2 + 1), ba_(link, seed * 2 + 2) {
        Setup(a_, ab_, conv, config);
        Setup(b_, ba_, conv, config);
    }
    ~KcpPair() {
        ikcp_release(a_.kcp);
        ikcp_release(b_.kcp);
    }
    // A copy would release the same control objects twice, and its endpoints would still point
    // into the original.
    KcpPair(const KcpPair&) = delete;
    KcpPair& operator=(const KcpPair&) = delete;

    ikcpcb* A() { return a_.kcp; }
    ikcpcb* B() { return b_.kcp; }
    const Endpoint& EndA() const { return a_; }
    const Endpoint& EndB() const { return b_; }
    Endpoint& EndA() { return a_; }
    Endpoint& EndB() { return b_; }
    std::uint32_t Now() const { return now_; }

    // ms milliseconds (one by default): deliver what is due, then update both
    // sides; or the other way round.
    void Tick(std::uint32_t ms = 1, bool updateFirst = false) {
        now_ += ms;
        if (updateFirst) {
            Update();
        }
        if (!b_.suspended) {
            ab_.Deliver(now_, [&](const std::vector<std::uint8_t>& d) { Feed(b_.kcp, d); });
        }
        if (!a_.suspended) {
            ba_.Deliver(now_, [&](const std::vector<std::uint8_t>& d) { Feed(a_.kcp, d); });
        }
        if (!updateFirst) {
            Update();
        }
    }

    bool LinksEmpty() const { return ab_.Empty() && ba_.Empty(); }
    SimLink& LinkAB() { return ab_; }
    SimLink& LinkBA() { return ba_; }

private:
    void Update() {
        for (Endpoint* e : {&a_, &b_}) {
            if (!e->suspended) {
                ikcp_update(e->kcp, now_ + e->skew);
            }
        }
    }

    static void Feed(ikcpcb* kcp, const std::vector<std::uint8_t>& d) {
        const std::int32_t rc = ikcp_input(kcp, d.data(), 0, static_cast<std::int32_t>(d.size()));
        if (rc != 0) {
            throw std::runtime_error("a well-formed datagram was refused");
        }
    }

    void Setup(Endpoint& e, SimLink& out, std::uint32_t conv, const KcpConfig& c) {
        e.kcp = ikcp_create(conv, &e);
        e.out = &out;
        e.clock = &now_;
        ikcp_setoutput(e.kcp, &ToLink);
        ikcp_setmtu(e.kcp, c.mtu);
        ikcp_wndsize(e.kcp, c.sndwnd, c.rcvwnd);
        ikcp_nodelay(e.kcp, c.nodelay, c.interval, c.resend, c.nc);
        // Has to follow ikcp_nodelay, which sets the minimum time-out for its mode and would
        // overwrite a value such as 10.
        ikcp_setminrto(e.kcp, c.minrto);
    }

    SimLink ab_;
    SimLink ba_;
    Endpoint a_;
    Endpoint b_;
    std::uint32_t now_ = 0;
};

// Deterministic message bytes: the index and size are recoverable from them.
inline std::vector<std::uint8_t> MakeMessage(std::uint32_t index, std::size_t size) {
    std::vector<std::uint8_t> m(size);
    Rng rng(index + 977);
    for (std::size_t i = 0; i < size; ++i) {
        m[i] = static_cast<std::uint8_t>(rng.Next());
    }
    return m;
}

} // namespace kcptest
