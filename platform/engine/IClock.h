#pragma once
// The engine's time source: monotonic seconds for frames and the local wall
// time for texts. Injectable, so that tests run frames without waiting.
#include "platform/engine/LocalDateTime.h"

namespace engine {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double Now() = 0;
    virtual LocalDateTime LocalNow() = 0;
    // Waits (or, for a simulated clock, advances) the given seconds.
    virtual void SleepFor(double seconds) = 0;
};

} // namespace engine
