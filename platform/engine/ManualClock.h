#pragma once
// A simulated clock for tests: time moves only when told to (or when the frame
// loop "sleeps"), and the wall time is whatever the test sets.
#include "platform/engine/IClock.h"

namespace engine {

class ManualClock final : public IClock {
public:
    double Now() override { return now_; }
    LocalDateTime LocalNow() override { return local_; }
    void SleepFor(double seconds) override {
        if (seconds > 0.0) now_ += seconds;
    }

    void Advance(double seconds) { now_ += seconds; }
    void SetLocal(const LocalDateTime& local) { local_ = local; }

private:
    double now_ = 0.0;
    LocalDateTime local_{2026, 1, 2, 3, 4, 5};
};

} // namespace engine
