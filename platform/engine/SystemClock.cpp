/*
 * Serves frame timing and waiting in seconds, and calendar fields from the separate wall clock.
 */
#include "platform/engine/SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace engine {

double SystemClock::Now() {
    // The steady clock's epoch is arbitrary, so only differences between results have meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemClock::LocalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void SystemClock::SleepFor(double seconds) {
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace engine
