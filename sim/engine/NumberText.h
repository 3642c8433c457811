// NumberText.h - the one way numbers are written in the words of a session
// (its timeline, summary and report).

#pragma once

#include <cstdint>
#include <string>

namespace sim {

// v with that many digits after the point ("%.*f").
std::string Fixed(double v, int digits);
// A span of game time: "1.68 s".
std::string Seconds(std::uint64_t ms);
// A count and its noun: "1 blast", "3 blasts".
std::string Plural(std::uint64_t n, const char* one, const char* many);

} // namespace sim
