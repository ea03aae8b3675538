/*
 * Holds a colour as one packed integer and reads or builds its channels by shifts. The factories
 * check or widen their input, while the explicit constructor stores its argument as given.
 */
#pragma once
// Debug-draw colour: alpha, red, green, blue in the low 32 bits of Value.
#include <cstdint>
#include <string>

namespace physics {

struct Color {
    static constexpr int ARGBAlphaShift = 24;
    static constexpr int ARGBRedShift = 16;
    static constexpr int ARGBGreenShift = 8;
    static constexpr int ARGBBlueShift = 0;

    constexpr Color() = default;
    // Bits above the low 32 are not masked off; the channel getters ignore them, but operator==
    // compares the whole value, so two colours with equal channels can still differ.
    explicit constexpr Color(std::int64_t value) : value_(value) {}

    constexpr std::int64_t Value() const { return value_; }
    constexpr std::uint8_t A() const { return static_cast<std::uint8_t>((value_ >> ARGBAlphaShift) & 0xFF); }
    constexpr std::uint8_t R() const { return static_cast<std::uint8_t>((value_ >> ARGBRedShift) & 0xFF); }
    constexpr std::uint8_t G() const { return static_cast<std::uint8_t>((value_ >> ARGBGreenShift) & 0xFF); }
    constexpr std::uint8_t B() const { return static_cast<std::uint8_t>((value_ >> ARGBBlueShift) & 0xFF); }

    // Channels outside 0..255 raise corelib::ArgumentException (alpha, red,
    // green, blue tested in that order).
    static Color FromArgb(int alpha, int red, int green, int blue);
    static Color FromArgb(int red, int green, int blue) { return FromArgb(255, red, green, blue); }
    // Each channel x becomes x × 255 in single precision, truncated; then checked.
    static Color FromArgb(float alpha, float red, float green, float blue);
    static Color FromArgb(float red, float green, float blue);
    // Going through uint32_t stops sign extension: -1 becomes 0x00000000FFFFFFFF, equal to what
    // the unsigned overload makes from 0xFFFFFFFF.
    static constexpr Color FromArgb(int argb) {
        return Color(static_cast<std::int64_t>(static_cast<std::uint32_t>(argb)));
    }
    static constexpr Color FromArgb(std::uint32_t argb) { return Color(static_cast<std::int64_t>(argb)); }

    // Declared here and defined after the struct, because a constexpr member of type Color needs
    // the complete type.
    static const Color Blue;
    static const Color Green;
    static const Color Red;
    static const Color Yellow;

    friend constexpr bool operator==(const Color& a, const Color& b) = default;

private:
    std::int64_t value_ = 0;
};

inline constexpr Color Color::Blue = Color(0xFF0000FF);
inline constexpr Color Color::Green = Color(0xFF00FF00);
inline constexpr Color Color::Red = Color(0xFFFF0000);
inline constexpr Color Color::Yellow = Color(0xFFFFFF00);

} // namespace physics
