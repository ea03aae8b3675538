/*
 * Converts between raw fixed-point values and single-precision floats, and prints them as decimal
 * text. ToString narrows the raw value to a float and passes it to FormatGeneral7, which rounds
 * the digits itself and then picks plain or exponent notation.
 */
#include "platform/fixedpoint/FP.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "platform/corelib/Exceptions.h"

namespace fixedpoint {

FP FP::FromFloat(float value) {
    if (std::isnan(value)) return Zero;
    const float scaled = value * 65536.0f;
    // 2^63 is exact as a float while the largest int64 is not, so the test uses >=. It also
    // catches infinity and keeps the cast below in range.
    constexpr float two63 = 9223372036854775808.0f;
    if (scaled >= two63) throw corelib::OverflowException("Arithmetic operation resulted in an overflow.");
    if (scaled < -two63) return MinValue;
    return FromRaw(static_cast<std::int64_t>(scaled));
}

FP FP::FromDecimal(double value) { return FromFloat(static_cast<float>(value)); }

namespace {

// Rounds the exact decimal expansion of a float to seven significant digits,
// ties away from zero, and prints it in the general format.
std::string FormatGeneral7(float value) {
    if (value == 0.0f) return "0";
    char buf[128];
    // Scientific with enough digits to be exact for every float in our range.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 60);
    std::string text(buf, res.ptr);
    const auto ePos = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    int exponent = std::stoi(text.substr(ePos + 1));

    constexpr std::size_t kDigits = 7;
    std::string kept = digits.substr(0, kDigits);
    if (digits.size() > kDigits && digits[kDigits] >= '5') {
        // Round up (a 5 followed by anything, zeros included, is away from zero).
        int i = static_cast<int>(kept.size()) - 1;
        // Carries through trailing nines. If all seven are nines, the number gains a digit:
        // 99999997952 keeps 9999999, rounds to 1000000 with exponent 11 and prints as 1E+11.
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
            kept[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++exponent;
        } else {
            ++kept[static_cast<std::size_t>(i)];
        }
    }
    while (kept.size() > 1 && kept.back() == '0') kept.pop_back();

    std::string out = value < 0 ? "-" : "";
    // Raw value 1 is 1/65536, with exponent -5, and prints as 1.525879E-05.
    if (exponent < -4 || exponent >= 7) {
        out += kept[0];
        if (kept.size() > 1) {
            out += '.';
            out.append(kept, 1, std::string::npos);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int mag = exponent < 0 ? -exponent : exponent;
        if (mag < 10) out += '0';
        out += std::to_string(mag);
    } else if (exponent < 0) {
        out += "0.";
        // 0.0625 has exponent -2, so one zero goes before the digits 625.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += kept;
    } else {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        // Zeros stripped earlier are put back: 1200 keeps "12" and needs four integer digits.
        if (kept.size() <= intDigits) {
            out += kept;
            out.append(intDigits - kept.size(), '0');
        } else {
            out.append(kept, 0, intDigits);
            out += '.';
            out.append(kept, intDigits, std::string::npos);
        }
    }
    return out;
}

} // namespace

std::string FP::ToString() const {
    // A float holds 24 significant bits, so larger raw values lose their low bits: 16777217 prints
    // as 256.
    const float f = static_cast<float>(RawValue) * (1.0f / 65536.0f);
    return FormatGeneral7(f);
}

std::ostream& operator<<(std::ostream& os, FP value) { return os << value.ToString(); }

} // namespace fixedpoint
