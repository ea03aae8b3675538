/*
 * Forwards calls to the native KCP library through function pointers looked up by name at run
 * time. A wrapper checks its handle, fetches its pointer through Resolve and AsFunction, and
 * passes the arguments on. The span overloads check lengths first and then delegate to the pointer
 * overloads, so both forms share one resolved entry. The only state kept here is the loaded
 * library and the resolved pointers; the connection state lives behind the handle, which the
 * caller creates, configures, drives and finally releases.
 */
#include "transport/Kcp.h"

#include <cstring>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "transport/NativeLibrary.h"

namespace transport {

namespace {

// The library's C entry points, as it declares them.
extern "C" {
using CreateFn = void* (*)(std::uint32_t conv, void* user);
using ReleaseFn = void (*)(void* kcp);
using SetoutputFn = void (*)(void* kcp, KcpOutput output);
using InputFn = std::int32_t (*)(void* kcp, const std::uint8_t* data, std::int32_t offset, std::int32_t size);
using SendFn = std::int32_t (*)(void* kcp, const std::uint8_t* buffer, std::int32_t len);
using RecvFn = std::int32_t (*)(void* kcp, std::uint8_t* buffer, std::int32_t len);
using HandleFn = std::int32_t (*)(void* kcp);
using UpdateFn = void (*)(void* kcp, std::uint32_t current);
using CheckFn = std::uint32_t (*)(void* kcp, std::uint32_t current);
using FlushFn = void (*)(void* kcp);
using GetconvFn = std::uint32_t (*)(const void* ptr);
using NodelayFn = std::int32_t (*)(void* kcp, std::int32_t nodelay, std::int32_t interval, std::int32_t resend,
                                   std::int32_t nc);
using SetmtuFn = std::int32_t (*)(void* kcp, std::int32_t mtu);
using SetminrtoFn = void (*)(void* kcp, std::int32_t minrto);
using SetinputflushFn = std::int32_t (*)(void* kcp, std::int32_t on);
using WndsizeFn = std::int32_t (*)(void* kcp, std::int32_t sndwnd, std::int32_t rcvwnd);
}

// Runs ahead of the entry lookup in the wrappers, so a null handle is reported even when the
// library cannot be loaded.
void RequireHandle(const void* kcp) {
    if (kcp == nullptr) {
        throw corelib::Exception("kcp error, kcp point is zero");
    }
}

// The offset is checked first, so the subtraction in the second test cannot wrap, and no sum of
// offset and size is formed that could overflow. For 10 bytes and offset 4, a size of 6 passes and
// 7 throws. An offset equal to the length is accepted with size 0.
void RequireRange(std::size_t length, std::int32_t offset, std::int32_t size) {
    if (offset < 0 || static_cast<std::size_t>(offset) > length) {
        throw corelib::ArgumentOutOfRangeException(
            "offset", corelib::Format("offset {0} lies outside a buffer of {1} bytes", offset, length));
    }
    if (size < 0 || static_cast<std::size_t>(size) > length - static_cast<std::size_t>(offset)) {
        throw corelib::ArgumentOutOfRangeException(
            "size", corelib::Format("{0} bytes from offset {1} run past a buffer of {2} bytes", size, offset, length));
    }
}

// Compares the magnitude, because KcpRecv gives a negative length a meaning. The 64-bit parameter
// matters: negating the smallest 32-bit value would overflow in 32 bits.
void RequireLength(std::size_t length, std::int64_t len, const char* name) {
    if (static_cast<std::uint64_t>(len < 0 ? -len : len) > length) {
        throw corelib::ArgumentOutOfRangeException(
            name, corelib::Format("length {0} exceeds a buffer of {1} bytes", len, length));
    }
}

} // namespace

void* Kcp::Resolve(const char* entry) {
    // Loaded once; a failed load throws and is tried again by the next call.
    static const NativeLibrary library(KcpDLL);
    // A missing entry throws here, before the calling wrapper's static is initialised, which is
    // why the next call looks it up again.
    return library.Symbol(entry);
}

namespace {

template <typename Fn>
Fn AsFunction(void* address) {
    // Copies the address bytewise, since a cast from an object pointer to a function pointer is
    // only conditionally supported in C++. The assertion stops the build where the two differ in
    // size.
    Fn fn;
    static_assert(sizeof(fn) == sizeof(address));
    std::memcpy(&fn, &address, sizeof(fn));
    return fn;
}

} // namespace

// Each entry point is resolved by its first call, under the thread-safe
// initialisation of a function-local static.
#define KCP_ENTRY(type, name) static const type fn = AsFunction<type>(Resolve(name))

// The only wrapper with no handle to check. The library's result is returned untested; a null one
// surfaces as an exception in the next wrapper it is given to. The user pointer comes back in each
// output callback, so it must stay valid as long as callbacks can occur.
void* Kcp::KcpCreate(std::uint32_t conv, void* user) {
    KCP_ENTRY(CreateFn, "ikcp_create");
    return fn(conv, user);
}

// The handle is passed by value, so the caller's copy is not cleared and must not be used again. A
// null handle throws instead of being ignored as free would do.
void Kcp::KcpRelease(void* kcp) {
    RequireHandle(kcp);
    KCP_ENTRY(ReleaseFn, "ikcp_release");
    fn(kcp);
}

void Kcp::KcpSetoutput(void* kcp, KcpOutput output) {
    RequireHandle(kcp);
    KCP_ENTRY(SetoutputFn, "ikcp_setoutput");
    fn(kcp, output);
}

std::int32_t Kcp::KcpInput(void* kcp, const std::uint8_t* data, std::int32_t offset, std::int32_t size) {
    RequireHandle(kcp);
    KCP_ENTRY(InputFn, "ikcp_input");
    // The offset is handed on separately instead of being added to data, so data must point to the
    // start of the buffer.
    return fn(kcp, data, offset, size);
}

std::int32_t Kcp::KcpInput(void* kcp, std::span<const std::uint8_t> data, std::int32_t offset,
                           std::int32_t size) {
    RequireHandle(kcp);
    RequireRange(data.size(), offset, size);
    return KcpInput(kcp, data.data(), offset, size);
}

std::int32_t Kcp::KcpSend(void* kcp, const std::uint8_t* buffer, std::int32_t len) {
    RequireHandle(kcp);
    KCP_ENTRY(SendFn, "ikcp_send");
    return fn(kcp, buffer, len);
}

std::int32_t Kcp::KcpSend(void* kcp, std::span<const std::uint8_t> buffer, std::int32_t len) {
    RequireHandle(kcp);
    // Only a positive length is compared with the buffer. Zero and negative values go on to the
    // library, whose result then tells the caller what came of them.
    if (len > 0) {
        RequireLength(buffer.size(), len, "len");
    }
    return KcpSend(kcp, buffer.data(), len);
}

std::int32_t Kcp::KcpRecv(void* kcp, std::uint8_t* buffer, std::int32_t len) {
    RequireHandle(kcp);
    KCP_ENTRY(RecvFn, "ikcp_recv");
    return fn(kcp, buffer, len);
}

std::int32_t Kcp::KcpRecv(void* kcp, std::span<std::uint8_t> buffer, std::int32_t len) {
    RequireHandle(kcp);
    // Checks both signs: a len of -1500 still needs room for 1500 bytes, as the library writes the
    // message either way.
    RequireLength(buffer.size(), len, "len");
    return KcpRecv(kcp, buffer.data(), len);
}

// Lets a caller size its buffer before KcpRecv. Error results are not turned into exceptions here,
// so test the sign before using the value as a size.
std::int32_t Kcp::KcpPeeksize(void* kcp) {
    RequireHandle(kcp);
    KCP_ENTRY(HandleFn, "ikcp_peeksize");
    return fn(kcp);
}

std::int32_t Kcp::KcpWaitsnd(void* kcp) {
    RequireHandle(kcp);
    KCP_ENTRY(HandleFn, "ikcp_waitsnd");
    return fn(kcp);
}

// May call the output callback before it returns, so the callback runs on this thread, inside this
// call.
void Kcp::KcpUpdate(void* kcp, std::uint32_t current) {
    RequireHandle(kcp);
    KCP_ENTRY(UpdateFn, "ikcp_update");
    fn(kcp, current);
}

// Takes the same 32-bit clock as KcpUpdate and returns the time at which that is next due. The
// clock wraps, so compare times by their difference, not by which is larger.
std::uint32_t Kcp::KcpCheck(void* kcp, std::uint32_t current) {
    RequireHandle(kcp);
    KCP_ENTRY(CheckFn, "ikcp_check");
    return fn(kcp, current);
}

void Kcp::KcpFlush(void* kcp) {
    RequireHandle(kcp);
    KCP_ENTRY(FlushFn, "ikcp_flush");
    fn(kcp);
}

std::uint32_t Kcp::KcpGetconv(const void* ptr) {
    RequireHandle(ptr);
    KCP_ENTRY(GetconvFn, "ikcp_getconv");
    return fn(ptr);
}

std::uint32_t Kcp::KcpGetconv(std::span<const std::uint8_t> datagram) {
    RequireHandle(datagram.data());
    // Requires the four bytes that the pointer overload reads unchecked; a datagram of 3 bytes
    // throws. An empty span with a null pointer has already failed the handle check with its
    // different exception type.
    RequireLength(datagram.size(), 4, "ptr");
    return KcpGetconv(static_cast<const void*>(datagram.data()));
}

std::int32_t Kcp::KcpNodelay(void* kcp, std::int32_t nodelay, std::int32_t interval, std::int32_t resend,
                             std::int32_t nc) {
    RequireHandle(kcp);
    KCP_ENTRY(NodelayFn, "ikcp_nodelay");
    return fn(kcp, nodelay, interval, resend, nc);
}

// A refusal shows only in the returned status, which the caller has to check; KcpSetminrto returns
// nothing at all.
std::int32_t Kcp::KcpSetmtu(void* kcp, std::int32_t mtu) {
    RequireHandle(kcp);
    KCP_ENTRY(SetmtuFn, "ikcp_setmtu");
    return fn(kcp, mtu);
}

void Kcp::KcpSetminrto(void* kcp, std::int32_t minrto) {
    RequireHandle(kcp);
    KCP_ENTRY(SetminrtoFn, "ikcp_setminrto");
    fn(kcp, minrto);
}

std::int32_t Kcp::KcpSetinputflush(void* kcp, std::int32_t on) {
    RequireHandle(kcp);
    KCP_ENTRY(SetinputflushFn, "ikcp_setinputflush");
    return fn(kcp, on);
}

std::int32_t Kcp::KcpWndsize(void* kcp, std::int32_t sndwnd, std::int32_t rcvwnd) {
    RequireHandle(kcp);
    KCP_ENTRY(WndsizeFn, "ikcp_wndsize");
    return fn(kcp, sndwnd, rcvwnd);
}

#undef KCP_ENTRY

} // namespace transport
