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

} // namespace kcptest
