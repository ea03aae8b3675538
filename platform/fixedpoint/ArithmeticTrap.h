#pragma once
// The checked-arithmetic build (CMake option VIREO_CHECKED_ARITHMETIC) stops
// the process at a raw product whose exact result does not fit in 64 bits and
// at the square root of a negative number, printing the calling frames with
// their files and lines. Without the option nothing of this is compiled in.
#include <cstdint>

namespace fixedpoint::detail {

// What went wrong, with the raw operands; prints the stack and aborts.
[[noreturn]] void ArithmeticTrap(const char* what, std::int64_t a, std::int64_t b);

} // namespace fixedpoint::detail
