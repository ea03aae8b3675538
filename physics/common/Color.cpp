/*
 * Builds packed colours from separate channels. Float channels are scaled to integers first and
 * then go through the four-integer overload, so CheckByte is the one place that rejects a channel.
 */
#include "physics/common/Color.h"

#include <cmath>
#include <limits>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {

void CheckByte(int value, const char* name) {
    if (value >= 0 && value <= 255) return;
    throw corelib::ArgumentException(
        corelib::Format("Value of '{0}' is not valid for '{1}'. '{2}' should be greater than or equal to {3} and "
                        "less than or equal to {4}.",
                        value, name, name, 0, 255),
        name);
}

// x × 255 in single precision, truncated; NaN gives 0, out-of-range saturates.
int ChannelFromFloat(float x) {
    const float scaled = x * 255.0f;
    if (std::isnan(scaled)) return 0;
    // Casting a float outside int's range is undefined, so both ends are cut off here; the
    // saturated value then fails CheckByte.
    if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}

} // namespace

Color Color::FromArgb(int alpha, int red, int green, int blue) {
    CheckByte(alpha, "alpha");
    CheckByte(red, "red");
    CheckByte(green, "green");
    CheckByte(blue, "blue");
    // The unsigned casts come before the shifts because 255 << 24 does not fit in a signed int.
    const auto argb = (static_cast<std::uint32_t>(alpha) << ARGBAlphaShift) |
                      (static_cast<std::uint32_t>(red) << ARGBRedShift) |
                      (static_cast<std::uint32_t>(green) << ARGBGreenShift) | static_cast<std::uint32_t>(blue);
    return Color(static_cast<std::int64_t>(argb));
}

// Truncation runs toward zero before the check: 0.5 gives 127, and -0.001 gives 0 and passes.
Color Color::FromArgb(float alpha, float red, float green, float blue) {
    return FromArgb(ChannelFromFloat(alpha), ChannelFromFloat(red), ChannelFromFloat(green), ChannelFromFloat(blue));
}

Color Color::FromArgb(float red, float green, float blue) {
    return FromArgb(255, ChannelFromFloat(red), ChannelFromFloat(green), ChannelFromFloat(blue));
}

} // namespace physics
