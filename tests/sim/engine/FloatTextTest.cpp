// FloatTextTest.cpp - the one float formatter of every build writes what the
// native C++ library's to_chars writes: the traces of the native build were
// made with to_chars, and must not change by a byte. (bench/FloatTextSweep
// compares all 2^32 floats.)

#include "engine/FloatText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace korva_test {
namespace {

std::string Text(float v) {
    char buf[sim::kFloatTextBytes];
    return std::string(buf, sim::FloatText(v, buf));
}

std::string ToChars(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

TEST(FloatText, WritesTheFormsOfToChars) {
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-1.5f, "-1.5"},
        {0.1f, "0.1"},
        {0.001f, "0.001"},
        {0.0001f, "1e-04"},
        {0.00001f, "1e-05"},
        {1.5e-5f, "1.5e-05"},
        {10000.0f, "10000"},
        {100000.0f, "1e+05"},
        {123456.0f, "123456"},
        {1e6f, "1e+06"},
        {1.25e6f, "1250000"},
        {1.5e7f, "1.5e+07"},
        {33605752.0f, "33605752"}, // exact, not the shortest digits padded
        {3.25f, "3.25"},
        {1e30f, "1e+30"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {-std::numeric_limits<float>::denorm_min(), "-1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.v), c.text) << "for " << ToChars(c.v);
        EXPECT_EQ(Text(c.v), ToChars(c.v));
    }
}

TEST(FloatText, AgreesWithToCharsOverASpreadOfEveryExponent) {
    // One float in 4099 of all 2^32 (a step prime to every power of two, so
    // every exponent and both signs are met with many mantissas), NaNs
    // aside: about a million floats.
    int differ = 0;
    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 4099) {
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (v != v) {
            continue;
        }
        std::string ours = Text(v);
        std::string theirs = ToChars(v);
        if (ours != theirs && ++differ <= 10) {
            ADD_FAILURE() << std::hex << bits << ": " << ours << " but to_chars writes " << theirs;
        }
    }
    EXPECT_EQ(differ, 0);
}

} // namespace
} // namespace korva_test
