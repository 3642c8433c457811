#include "engine/FloatText.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sim {

namespace {

int DigitCount(std::uint32_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

} // namespace

std::size_t FloatText(float v, char (&out)[kFloatTextBytes]) {
    char* p = out;
    if (std::signbit(v)) {
        *p++ = '-';
    }
    if (std::isnan(v)) {
        std::memcpy(p, "nan", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    if (std::isinf(v)) {
        std::memcpy(p, "inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    if (v == 0.0f) {
        *p++ = '0';
        return static_cast<std::size_t>(p - out);
    }

    // The shortest round-trip digits, closest to the value (Dragonbox, as
    // {fmt} uses for "{}"): v = significand x 10^exponent.
    auto dec = fmt::detail::dragonbox::to_decimal(std::fabs(v));
    std::uint32_t significand = dec.significand;
    int exponent = dec.exponent;
    // Dragonbox may leave trailing zeros in the significand; the digits of
    // the text have none.
    while (significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    char digits[12];
    int n = DigitCount(significand);
    for (int i = n - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + significand % 10);
        significand /= 10;
    }

    // The exponent of the scientific form, d.ddd x 10^sci.
    int sci = exponent + n - 1;
    int abs_sci = sci < 0 ? -sci : sci;
    std::size_t sci_len =
        static_cast<std::size_t>(n + (n > 1 ? 1 : 0) + 2 + (abs_sci >= 100 ? 3 : 2));
    std::size_t fixed_len = exponent >= 0 ? static_cast<std::size_t>(n + exponent)
                            : sci >= 0    ? static_cast<std::size_t>(n + 1)
                                          : static_cast<std::size_t>(2 + (-sci - 1) + n);

    if (fixed_len <= sci_len) {
        if (exponent > 0) {
            // A whole number written out in full: to_chars gives its exact
            // value (33605752), not the shortest digits padded with zeros
            // (33605750). Fixed wins only up to a few zeros, well inside 64
            // bits.
            auto whole = static_cast<std::uint64_t>(std::fabs(v));
            char buf[24];
            int len = 0;
            do {
                buf[len++] = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            while (len > 0) {
                *p++ = buf[--len];
            }
        } else if (exponent == 0) {
            std::memcpy(p, digits, static_cast<std::size_t>(n));
            p += n;
        } else if (sci >= 0) {
            int whole = sci + 1;
            std::memcpy(p, digits, static_cast<std::size_t>(whole));
            p += whole;
            *p++ = '.';
            std::memcpy(p, digits + whole, static_cast<std::size_t>(n - whole));
            p += n - whole;
        } else {
            *p++ = '0';
            *p++ = '.';
            std::memset(p, '0', static_cast<std::size_t>(-sci - 1));
            p += -sci - 1;
            std::memcpy(p, digits, static_cast<std::size_t>(n));
            p += n;
        }
        return static_cast<std::size_t>(p - out);
    }

    *p++ = digits[0];
    if (n > 1) {
        *p++ = '.';
        std::memcpy(p, digits + 1, static_cast<std::size_t>(n - 1));
        p += n - 1;
    }
    *p++ = 'e';
    *p++ = sci < 0 ? '-' : '+';
    if (abs_sci >= 100) {
        *p++ = static_cast<char>('0' + abs_sci / 100);
    }
    *p++ = static_cast<char>('0' + abs_sci / 10 % 10);
    *p++ = static_cast<char>('0' + abs_sci % 10);
    return static_cast<std::size_t>(p - out);
}

} // namespace sim
