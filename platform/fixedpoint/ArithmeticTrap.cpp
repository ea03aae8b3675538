#include "platform/fixedpoint/ArithmeticTrap.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fixedpoint::detail {

namespace {

struct Frames {
    int Printed = 0;
    bool FirstCallerShown = false;
};

void OnError(void*, const char* message, int) { std::fprintf(stderr, "  (no stack: %s)\n", message); }

// Frames of the trap itself and of the fixed-point library are where the
// product is formed, not where it was asked for: the first other frame is
// named on a line of its own.
int OnFrame(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto& frames = *static_cast<Frames*>(data);
    int status = -1;
    char* demangled = function != nullptr ? abi::__cxa_demangle(function, nullptr, nullptr, &status) : nullptr;
    const char* name = status == 0 ? demangled : (function != nullptr ? function : "?");
    const bool inLibrary = file != nullptr && std::strstr(file, "platform/fixedpoint/") != nullptr;
    if (!frames.FirstCallerShown && file != nullptr && !inLibrary) {
        std::fprintf(stderr, "checked arithmetic: called from %s:%d\n", file, line);
        frames.FirstCallerShown = true;
    }
    std::fprintf(stderr, "  at %s (%s:%d)\n", name, file != nullptr ? file : "?", line);
    std::free(demangled);
    return ++frames.Printed >= 40 ? 1 : 0;
}

} // namespace

void ArithmeticTrap(const char* what, std::int64_t a, std::int64_t b) {
    std::fprintf(stderr, "checked arithmetic: %s of raw %lld and raw %lld\n", what, static_cast<long long>(a),
                 static_cast<long long>(b));
    static backtrace_state* const state = backtrace_create_state(nullptr, 0, OnError, nullptr);
    Frames frames;
    if (state != nullptr) backtrace_full(state, 1, OnFrame, OnError, &frames);
    std::fflush(stderr);
    std::abort();
}

} // namespace fixedpoint::detail
