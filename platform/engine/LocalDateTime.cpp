/*
 * Formats the fields with zero padding: 2 January 2026, 03:04:05 becomes "01/02/2026 03:04:05".
 */
#include "platform/engine/LocalDateTime.h"

#include <cstdio>

namespace engine {

std::string LocalDateTime::ToString() const {
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", Month, Day, Year, Hour, Minute, Second);
    return text;
}

} // namespace engine
