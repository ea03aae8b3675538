// The C entry points. They check their arguments, keep C++ exceptions (only
// allocation failures) from crossing into C callers, and forward to Control.
#include "platform/kcp/ikcp.h"

#include <new>

#include "platform/kcp/Control.h"
#include "platform/kcp/Segment.h"

namespace {

constexpr std::int32_t OutOfMemory = IKCP_NOMEM;

// ikcpcb is only a tag for C callers: a handle is the address of a kcp::Control, so this cast must
// stay the exact inverse of the one in ikcp_create.
kcp::Control* Get(ikcpcb* kcp) { return reinterpret_cast<kcp::Control*>(kcp); }

// After a call that may have run the output callback, which may have released
// the object.
void Settle(kcp::Control* c) {
    // While a flush is still running, frames further up the stack use the object, so a nested call
    // leaves the deletion to the call that started the flush. The pointer may dangle once this
    // returns.
    if (c->Released() && !c->Flushing()) {
        delete c;
    }
}
const kcp::Control* Get(const ikcpcb* kcp) { return reinterpret_cast<const kcp::Control*>(kcp); }

// Passes the result of f through and turns an exception into IKCP_NOMEM. Operations without a
// result return a dummy 0 that is dropped, so ikcp_update and ikcp_flush do not report a failure.
template <typename F>
std::int32_t Guard(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return OutOfMemory;
    }
}

} // namespace

extern "C" {

ikcpcb* ikcp_create(uint32_t conv, void* user) {
    // nothrow makes a failed allocation of the object a null handle, which the other entry points
    // accept.
    return reinterpret_cast<ikcpcb*>(new (std::nothrow) kcp::Control(conv, user));
}

// Released from within its own output: deleted when that flush has ended.
void ikcp_release(ikcpcb* kcp) {
    kcp::Control* c = Get(kcp);
    // A null handle falls through to delete, which ignores it.
    if (c != nullptr && c->Flushing()) {
        c->Release();
        return;
    }
    delete c;
}

void ikcp_setoutput(ikcpcb* kcp, ikcp_output_fn output) {
    if (kcp != nullptr) {
        Get(kcp)->SetOutput(output);
    }
}

int32_t ikcp_input(ikcpcb* kcp, const uint8_t* data, int32_t offset, int32_t size) {
    // The signs are tested before the cast to size_t, which would turn a size of -1 into a huge
    // length. A size of 0 goes on to Input.
    if (kcp == nullptr || data == nullptr || offset < 0 || size < 0) {
        return IKCP_INPUT_SHORT;
    }
    const std::int32_t rc = Guard([&] { return Get(kcp)->Input(data + offset, static_cast<std::size_t>(size)); });
    // The result is already held in rc, since Settle may delete the object. It also runs when
    // Guard caught an exception.
    Settle(Get(kcp));
    return rc;
}

int32_t ikcp_send(ikcpcb* kcp, const uint8_t* buffer, int32_t len) {
    if (kcp == nullptr) {
        return -1;
    }
    // Neither this nor ikcp_recv needs Settle: the output callback runs only within update, flush
    // and input.
    return Guard([&] { return Get(kcp)->Send(buffer, len); });
}

int32_t ikcp_recv(ikcpcb* kcp, uint8_t* buffer, int32_t len) {
    if (kcp == nullptr) {
        return -1;
    }
    return Guard([&] { return Get(kcp)->Recv(buffer, len); });
}

int32_t ikcp_peeksize(const ikcpcb* kcp) { return kcp == nullptr ? -1 : Get(kcp)->PeekSize(); }

int32_t ikcp_waitsnd(const ikcpcb* kcp) { return kcp == nullptr ? -1 : Get(kcp)->WaitSnd(); }

void ikcp_update(ikcpcb* kcp, uint32_t current) {
    if (kcp != nullptr) {
        Guard([&] {
            Get(kcp)->Update(current);
            return 0;
        });
        Settle(Get(kcp));
    }
}

uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current) {
    // Without an object the answer is the current time, that is, due now.
    return kcp == nullptr ? current : Get(kcp)->Check(current);
}

void ikcp_flush(ikcpcb* kcp) {
    if (kcp != nullptr) {
        Guard([&] {
            Get(kcp)->Flush();
            return 0;
        });
        Settle(Get(kcp));
    }
}

uint32_t ikcp_getconv(const void* ptr) {
    // For a control object this reads its raw memory, so the id must stay its first field, stored
    // little-endian; a virtual function in Control would put a table pointer there instead.
    return ptr == nullptr ? 0 : kcp::ReadU32(static_cast<const std::uint8_t*>(ptr));
}

int32_t ikcp_nodelay(ikcpcb* kcp, int32_t nodelay, int32_t interval, int32_t resend, int32_t nc) {
    return kcp == nullptr ? -1 : Get(kcp)->NoDelay(nodelay, interval, resend, nc);
}

int32_t ikcp_setmtu(ikcpcb* kcp, int32_t mtu) {
    if (kcp == nullptr) {
        return -1;
    }
    return Guard([&] { return Get(kcp)->SetMtu(mtu); });
}

void ikcp_setminrto(ikcpcb* kcp, int32_t minrto) {
    if (kcp != nullptr) {
        Get(kcp)->SetMinRto(minrto);
    }
}

int32_t ikcp_setinputflush(ikcpcb* kcp, int32_t on) {
    if (kcp == nullptr) {
        return -1;
    }
    Get(kcp)->SetInputFlush(on != 0);
    return 0;
}

int32_t ikcp_wndsize(ikcpcb* kcp, int32_t sndwnd, int32_t rcvwnd) {
    return kcp == nullptr ? -1 : Get(kcp)->WndSize(sndwnd, rcvwnd);
}

} // extern "C"
