// Fuzz target for the input path. The input is a script: a settings byte,
// then datagrams, each behind a two-byte little-endian length. Every datagram
// goes to a control object whose conversation is taken from the first one,
// interleaved with clock steps, sends, receives and flushes. What it sends is
// checked to be well-formed segments of its conversation, then goes to a peer
// (which may refuse it: its acknowledgements answer data the peer never sent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kcp/ikcp.h"

namespace {

struct Peer {
    ikcpcb* kcp = nullptr;
    std::uint32_t conv = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t ToPeer(const std::uint8_t* buf, std::int32_t len, ikcpcb*, void* user) {
    auto* peer = static_cast<Peer*>(user);
    // Whole segments of our conversation with known commands, nothing after.
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(len);
    while (at < size) {
        if (size - at < IKCP_OVERHEAD || Le32(buf + at) != peer->conv || buf[at + 4] < 81 || buf[at + 4] > 84 ||
            Le32(buf + at + 20) > size - at - IKCP_OVERHEAD) {
            std::abort();
        }
        at += IKCP_OVERHEAD + Le32(buf + at + 20);
    }
    ikcp_input(peer->kcp, buf, 0, len);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t settings = data[0];
    ++data;
    --size;
    const std::uint32_t conv = size >= 6 ? ikcp_getconv(data + 2) : 0;

    Peer peer;
    peer.kcp = ikcp_create(conv, nullptr);
    peer.conv = conv;
    ikcp_wndsize(peer.kcp, 256, 256);
    ikcpcb* kcp = ikcp_create(conv, &peer);
    ikcp_setoutput(kcp, &ToPeer);
    if ((settings & 1) != 0) {
        ikcp_nodelay(kcp, (settings >> 1) & 3, 10, (settings >> 3) & 3, (settings >> 5) & 1);
    }
    if ((settings & 0x40) != 0) {
        ikcp_setmtu(kcp, 60 + (settings & 0x3F) * 8);
    }
    if ((settings & 0x80) != 0) {
        ikcp_setminrto(kcp, settings & 0x3F);
    }

    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint32_t now = 1000;
    ikcp_update(kcp, now);
    while (size >= 2) {
        const std::size_t len = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
        data += 2;
        size -= 2;
        const std::size_t take = len < size ? len : size;
        // The offset form: the datagram starts two bytes before, offset 2.
        ikcp_input(kcp, data - 2, 2, static_cast<std::int32_t>(take));
        data += take;
        size -= take;

        now += static_cast<std::uint32_t>(1 + (len & 0x7F));
        ikcp_update(kcp, now);
        const std::int32_t peek = ikcp_peeksize(kcp);
        const std::int32_t got = ikcp_recv(kcp, buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (got >= 0 && got != peek) {
            std::abort();
        }
        if ((len & 0x100) != 0) {
            ikcp_send(kcp, buffer.data(), static_cast<std::int32_t>(len & 0xFFF));
        }
        if (ikcp_waitsnd(kcp) < 0 || ikcp_check(kcp, now) - now > 5000) {
            std::abort();
        }
        ikcp_flush(kcp);
    }
    ikcp_release(kcp);
    ikcp_release(peer.kcp);
    return 0;
}
