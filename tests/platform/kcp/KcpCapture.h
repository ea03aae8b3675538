#pragma once
// An output callback that keeps every datagram a control object sends.
#include <cstdint>
#include <vector>

#include "platform/kcp/ikcp.h"

namespace kcptest {

struct Capture {
    std::vector<std::vector<std::uint8_t>> datagrams;
};

inline std::int32_t Collect(const std::uint8_t* buf, std::int32_t len, ikcpcb*, void* user) {
    static_cast<Capture*>(user)->datagrams.emplace_back(buf, buf + len);
    return 0;
}

inline std::int32_t Input(ikcpcb* kcp, const std::vector<std::uint8_t>& datagram) {
    return ikcp_input(kcp, datagram.data(), 0, static_cast<std::int32_t>(datagram.size()));
}

// A sender and a receiver of conversation 7 whose datagrams are kept; both
// are released however the test ends.
struct CapturedPair {
    Capture txOut;
    Capture rxOut;
    ikcpcb* tx = ikcp_create(7, &txOut);
    ikcpcb* rx = ikcp_create(7, &rxOut);

    CapturedPair() {
        ikcp_setoutput(tx, &Collect);
        ikcp_setoutput(rx, &Collect);
    }
    // Both in fast mode without a congestion window, updated at time 0.
    void StartFast(std::int32_t interval = 10) {
        for (ikcpcb* k : {tx, rx}) {
            ikcp_nodelay(k, 1, interval, 0, 1);
            ikcp_update(k, 0);
        }
    }
    ~CapturedPair() {
        ikcp_release(tx);
        ikcp_release(rx);
    }
    CapturedPair(const CapturedPair&) = delete;
    CapturedPair& operator=(const CapturedPair&) = delete;
};

} // namespace kcptest
