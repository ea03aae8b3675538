#pragma once
// A local calendar date and time of day, and its text in the device's default
// form: short date, a blank, long time. The device culture here is the
// invariant one: "MM/dd/yyyy HH:mm:ss" (for example "12/27/2026 09:05:03").
#include <string>

namespace engine {

struct LocalDateTime {
    int Year = 1;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;

    std::string ToString() const;
};

} // namespace engine
