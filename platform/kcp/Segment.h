#pragma once
// One protocol segment and its 24-byte little-endian wire header:
// conv u32, cmd u8, frg u8, wnd u16, ts u32, sn u32, una u32, len u32.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kcp {

inline constexpr std::uint32_t CmdPush = 81;  // data
inline constexpr std::uint32_t CmdAck = 82;   // acknowledgement
inline constexpr std::uint32_t CmdWask = 83;  // window probe (ask)
inline constexpr std::uint32_t CmdWins = 84;  // window size (tell)
inline constexpr std::size_t Overhead = 24;

struct SegmentHeader {
    std::uint32_t conv = 0;
    std::uint32_t cmd = 0;
    std::uint32_t frg = 0;
    std::uint32_t wnd = 0;
    std::uint32_t ts = 0;
    std::uint32_t sn = 0;
    std::uint32_t una = 0;
    std::uint32_t len = 0;
};

struct Segment {
    SegmentHeader head;
    std::uint32_t sentts = 0;  // first transmission
    std::uint32_t resendts = 0;
    std::uint32_t rto = 0;
    std::uint32_t fastack = 0;  // transmissions sent after its latest one and acknowledged since
    std::uint32_t xmit = 0;
    std::uint32_t order = 0;  // place of its latest transmission among all of the conversation's
    bool timed = true;        // no pause or step of the clock since its latest transmission
    std::vector<std::uint8_t> data;
};

inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void WriteU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Reads a header from at least Overhead bytes.
inline SegmentHeader DecodeHeader(const std::uint8_t* p) {
    SegmentHeader h;
    h.conv = ReadU32(p);
    h.cmd = p[4];
    h.frg = p[5];
    h.wnd = static_cast<std::uint32_t>(p[6]) | (static_cast<std::uint32_t>(p[7]) << 8);
    h.ts = ReadU32(p + 8);
    h.sn = ReadU32(p + 12);
    h.una = ReadU32(p + 16);
    h.len = ReadU32(p + 20);
    return h;
}

// Writes a header into Overhead bytes; cmd, frg and wnd keep their low bits.
inline void EncodeHeader(std::uint8_t* p, const SegmentHeader& h) {
    WriteU32(p, h.conv);
    p[4] = static_cast<std::uint8_t>(h.cmd);
    p[5] = static_cast<std::uint8_t>(h.frg);
    p[6] = static_cast<std::uint8_t>(h.wnd);
    p[7] = static_cast<std::uint8_t>(h.wnd >> 8);
    WriteU32(p + 8, h.ts);
    WriteU32(p + 12, h.sn);
    WriteU32(p + 16, h.una);
    WriteU32(p + 20, h.len);
}

// Signed distance from earlier to later on the wrapping 32-bit clock or
// sequence space.
inline std::int32_t Diff(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

} // namespace kcp
