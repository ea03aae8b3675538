#pragma once
// The real clock: steady time for frames, the system's local time zone for texts.
#include "platform/engine/IClock.h"

namespace engine {

class SystemClock final : public IClock {
public:
    double Now() override;
    LocalDateTime LocalNow() override;
    void SleepFor(double seconds) override;
};

} // namespace engine
