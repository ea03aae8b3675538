// Every wrapper but KcpCreate refuses a zero handle before the library is
// touched. This program makes no other call first, so the library must still
// be unloaded afterwards.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "platform/corelib/Exceptions.h"
#include "transport/Kcp.h"

namespace {

using transport::Kcp;

bool LibraryLoaded() {
    void* handle = dlopen("libkcp.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST(KcpZeroHandleTest, EveryWrapperRefusesZeroWithoutLoadingTheLibrary) {
    std::uint8_t bytes[32] = {};
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"KcpRelease", [] { Kcp::KcpRelease(nullptr); }},
        {"KcpSetoutput", [] { Kcp::KcpSetoutput(nullptr, nullptr); }},
        {"KcpInput", [&] { Kcp::KcpInput(nullptr, bytes, 0, 24); }},
        {"KcpInput(span)", [&] { Kcp::KcpInput(nullptr, std::span<const std::uint8_t>(bytes), 99, 99); }},
        {"KcpSend", [&] { Kcp::KcpSend(nullptr, bytes, 1); }},
        {"KcpSend(span)", [&] { Kcp::KcpSend(nullptr, std::span<const std::uint8_t>(bytes), 99); }},
        {"KcpRecv", [&] { Kcp::KcpRecv(nullptr, bytes, 32); }},
        {"KcpRecv(span)", [&] { Kcp::KcpRecv(nullptr, std::span<std::uint8_t>(bytes), 99); }},
        {"KcpPeeksize", [] { Kcp::KcpPeeksize(nullptr); }},
        {"KcpWaitsnd", [] { Kcp::KcpWaitsnd(nullptr); }},
        {"KcpUpdate", [] { Kcp::KcpUpdate(nullptr, 1); }},
        {"KcpCheck", [] { Kcp::KcpCheck(nullptr, 1); }},
        {"KcpFlush", [] { Kcp::KcpFlush(nullptr); }},
        {"KcpGetconv", [] { Kcp::KcpGetconv(static_cast<const void*>(nullptr)); }},
        {"KcpGetconv(span)", [] { Kcp::KcpGetconv(std::span<const std::uint8_t>()); }},
        {"KcpNodelay", [] { Kcp::KcpNodelay(nullptr, 1, 10, 2, 1); }},
        {"KcpSetmtu", [] { Kcp::KcpSetmtu(nullptr, 1400); }},
        {"KcpSetminrto", [] { Kcp::KcpSetminrto(nullptr, 10); }},
        {"KcpSetinputflush", [] { Kcp::KcpSetinputflush(nullptr, 0); }},
        {"KcpWndsize", [] { Kcp::KcpWndsize(nullptr, 32, 128); }},
    };
    ASSERT_FALSE(LibraryLoaded());
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " did not refuse a zero handle";
        } catch (const corelib::Exception& e) {
            // The general error itself, not an argument error.
            EXPECT_EQ(typeid(e), typeid(corelib::Exception)) << name;
            EXPECT_EQ(e.Message(), "kcp error, kcp point is zero") << name;
        }
    }
    EXPECT_FALSE(LibraryLoaded());

    // The check above can see a load: the first real call loads the library.
    void* kcp = Kcp::KcpCreate(0, nullptr);
    EXPECT_TRUE(LibraryLoaded());
    Kcp::KcpRelease(kcp);
}

} // namespace
