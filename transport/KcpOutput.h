#pragma once
// The output callback through which the native library hands each outgoing
// datagram back to the caller, from within the calls made into it.
#include <cstdint>

namespace transport {

// buf: the datagram's first byte, valid only during the call; len: its size;
// kcp: the control object's handle; user: the pointer given at creation. The
// result is not looked at. An exception thrown from it does not reach the
// caller of the call that sent: the library takes that datagram for lost (it
// is sent again as for any loss) and carries on.
using KcpOutput = std::int32_t (*)(const std::uint8_t* buf, std::int32_t len, void* kcp, void* user);

} // namespace transport
