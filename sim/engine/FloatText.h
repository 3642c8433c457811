// FloatText.h - a 32-bit float as the shortest text that reads back as the
// same value, in std::to_chars' form.
//
// The digits are the shortest that round-trip, and among those the closest
// to the value (ties to even). They are laid out as to_chars lays out its
// plain overload: fixed or scientific, whichever is shorter, fixed on a tie,
// with at least two exponent digits ("1e+06", "1.5e-07", "0.001",
// "123456"). Non-finite values are "inf", "-inf", "nan" and "-nan".
//
// Every build writes trace floats through this one formatter: not every C++
// library has a floating-point to_chars, and two builds that disagree on a
// float's text would write different traces for the same calls.

#pragma once

#include <cstddef>

namespace sim {

// Enough for the longest text, "-1.17549435e-38", and a terminating zero.
constexpr std::size_t kFloatTextBytes = 24;

// Writes v's text into out (not terminated) and returns its length.
std::size_t FloatText(float v, char (&out)[kFloatTextBytes]);

} // namespace sim
