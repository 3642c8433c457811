// Random.h - the host's seeded random source.
//
// Integer-only generator (splitmix64), so the same seed gives the same draws
// on every build and platform. The ranges follow the game:
//   Int(min, max)   draws from min to max - 1: the upper bound is never drawn
//                   (GenerateRandomIntInRange(1, 6) gives 1 to 5). When max is
//                   not above min, the draw is min.
//   Float(min, max) draws from min to max; max itself can come out, rarely,
//                   where rounding to a 32-bit float lands on it.

#pragma once

#include <cstdint>

namespace sim {

class Random {
  public:
    explicit Random(std::uint64_t seed = 1) : state_(seed) {}

    std::uint64_t Next64() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Next32() { return static_cast<std::uint32_t>(Next64() >> 32); }

    std::int32_t Int(std::int32_t min, std::int32_t max) {
        if (max <= min) {
            return min;
        }
        std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<std::int32_t>(min + static_cast<std::int64_t>(Next64() % span));
    }

    float Float(float min, float max) {
        // 24 random bits: every value of [0, 1) that a float can hold evenly.
        double unit = static_cast<double>(Next64() >> 40) * (1.0 / 16777216.0);
        return static_cast<float>(static_cast<double>(min) +
                                  (static_cast<double>(max) - static_cast<double>(min)) * unit);
    }

    bool Chance(std::uint32_t one_in) { return one_in != 0 && Next64() % one_in == 0; }

  private:
    std::uint64_t state_;
};

} // namespace sim
