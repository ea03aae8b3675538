#pragma once
// Monotonic stopwatch for profiling figures only; never feeds a simulation result.
#include <chrono>
#include <cstdint>

namespace corelib {

class Stopwatch {
public:
    Stopwatch() : start_(Clock::now()) {}
    static Stopwatch StartNew() { return Stopwatch(); }
    void Restart() { start_ = Clock::now(); }
    double ElapsedMilliseconds() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    static std::int64_t GetTimestamp() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_;
};

} // namespace corelib
