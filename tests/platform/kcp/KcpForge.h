#pragma once
// Segments made by hand, for datagrams no control object of ours would send.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kcptest {

struct SegmentFields {
    std::uint32_t conv = 0;
    std::uint8_t cmd = 84;  // window tell
    std::uint8_t frg = 0;
    std::uint16_t wnd = 128;
    std::uint32_t ts = 0;
    std::uint32_t sn = 0;
    std::uint32_t una = 0;
    std::uint32_t len = 0;
    std::size_t payload = std::numeric_limits<std::size_t>::max();  // bytes after the header; len if left
};

// The header and the payload (bytes 0x5A).
inline std::vector<std::uint8_t> MakeSegment(const SegmentFields& f) {
    const std::size_t payload = f.payload == std::numeric_limits<std::size_t>::max() ? f.len : f.payload;
    std::vector<std::uint8_t> b(24 + payload, 0x5A);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) {
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    put(0, f.conv);
    b[4] = f.cmd;
    b[5] = f.frg;
    b[6] = static_cast<std::uint8_t>(f.wnd);
    b[7] = static_cast<std::uint8_t>(f.wnd >> 8);
    put(8, f.ts);
    put(12, f.sn);
    put(16, f.una);
    put(20, f.len);
    return b;
}

inline std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace kcptest
