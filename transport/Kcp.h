#pragma once
// Static wrappers over the native KCP library "kcp", loaded on first use.
// Every wrapper except KcpCreate refuses a zero handle with a corelib::Exception
// ("kcp error, kcp point is zero") before the library is touched; otherwise the
// library's result comes back unchanged. Each entry point is resolved once, on
// its first call; a missing library or entry point raises a corelib::Exception
// naming it (and the call is tried again next time).
//
// Buffers go to the library without copying. The pointer forms trust the
// caller to keep len, offset and size within the buffer; the std::span forms
// check that and raise corelib::ArgumentOutOfRangeException instead.
#include <cstdint>
#include <span>

#include "transport/KcpOutput.h"

namespace transport {

class Kcp {
public:
    Kcp() = default;

    static void* KcpCreate(std::uint32_t conv, void* user);
    static void KcpRelease(void* kcp);
    static void KcpSetoutput(void* kcp, KcpOutput output);

    static std::int32_t KcpInput(void* kcp, const std::uint8_t* data, std::int32_t offset, std::int32_t size);
    static std::int32_t KcpInput(void* kcp, std::span<const std::uint8_t> data, std::int32_t offset,
                                 std::int32_t size);

    static std::int32_t KcpSend(void* kcp, const std::uint8_t* buffer, std::int32_t len);
    static std::int32_t KcpSend(void* kcp, std::span<const std::uint8_t> buffer, std::int32_t len);

    // A negative len copies the next message without removing it (capacity -len).
    static std::int32_t KcpRecv(void* kcp, std::uint8_t* buffer, std::int32_t len);
    static std::int32_t KcpRecv(void* kcp, std::span<std::uint8_t> buffer, std::int32_t len);

    static std::int32_t KcpPeeksize(void* kcp);
    static std::int32_t KcpWaitsnd(void* kcp);
    static void KcpUpdate(void* kcp, std::uint32_t current);
    static std::uint32_t KcpCheck(void* kcp, std::uint32_t current);
    static void KcpFlush(void* kcp);

    // The conversation id in the first four bytes at ptr: a datagram's head
    // (or a control object).
    static std::uint32_t KcpGetconv(const void* ptr);
    static std::uint32_t KcpGetconv(std::span<const std::uint8_t> datagram);

    static std::int32_t KcpNodelay(void* kcp, std::int32_t nodelay, std::int32_t interval, std::int32_t resend,
                                   std::int32_t nc);
    static std::int32_t KcpSetmtu(void* kcp, std::int32_t mtu);
    static void KcpSetminrto(void* kcp, std::int32_t minrto);
    // on != 0: KcpInput sends at once the data that what it took lets go,
    // with the acknowledgements due; 0: output only from KcpUpdate and
    // KcpFlush. KcpNodelay sets it (on for nodelay 1 and 2), so call this
    // after it.
    static std::int32_t KcpSetinputflush(void* kcp, std::int32_t on);
    static std::int32_t KcpWndsize(void* kcp, std::int32_t sndwnd, std::int32_t rcvwnd);

private:
    static constexpr const char* KcpDLL = "kcp";

    static void* Resolve(const char* entry);
};

} // namespace transport
