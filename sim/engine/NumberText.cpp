/*
 * Formats numbers as text; Seconds gets its rounding from Fixed.
 */
#include "engine/NumberText.h"

#include <cstdio>

namespace sim {

std::string Fixed(double v, int digits) {
    char buf[64];
    // Text beyond 63 characters is cut, leaving room for the terminator.
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Seconds(std::uint64_t ms) {
    return Fixed(static_cast<double>(ms) / 1000.0, 2) + " s";
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    // Zero takes many: "0 blasts".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace sim
