// ChaosAnswers.cpp - the drawn answers (ChaosAnswers.h says what is drawn).
//
// Index
//   Bool, PlayerIndex, Handle, Armour, MaxArmour, KeyState, Timer, Int,
//   Float                   one answer each

#include "natives/ChaosAnswers.h"

#include "engine/Invariant.h"

#include <array>
#include <cassert>
#include <cmath>
#include <limits>

namespace sim {

ChaosAnswers::ChaosAnswers(std::uint64_t seed, const ChaosValues& values)
    : values_(values), random_(seed ^ 0xC4A05C4A05ull) {
    KORVA_INVARIANT(!values.prices.empty() && !values.far_armour.empty() &&
                        !values.far_max.empty() && !values.key_states.empty() &&
                        !values.timer_values.empty() && !values.handles.empty(),
                    "a chaos host has a value of each kind to draw from");
}

bool ChaosAnswers::Bool(const char*, bool settle) {
    ++answers_;
    // Mostly the answer that lets the script go on, so that runs reach the
    // abilities and their waits rather than ending every frame at the first
    // test; a quarter of the time the other one.
    return Below(4) == 0 ? !settle : settle;
}

std::int32_t ChaosAnswers::PlayerIndex() {
    ++answers_;
    switch (Below(8)) {
    case 0:
        return -1;
    case 1:
        return std::numeric_limits<std::int32_t>::min();
    case 2:
        return static_cast<std::int32_t>(random_.Next32()); // either sign
    case 3:
        return 1;
    default:
        return 0; // mostly a player, so the frame loop goes past its first test
    }
}

std::uint32_t ChaosAnswers::Handle(const char*) {
    ++answers_;
    if (Below(4) == 0) {
        return random_.Next32();
    }
    return Pick(values_.handles);
}

std::uint32_t ChaosAnswers::Armour() {
    ++answers_;
    switch (Below(3)) {
    case 0: {
        std::uint32_t cost = Pick(values_.prices);
        return cost - 1 + Below(3); // one below, at, one above
    }
    case 1:
        return Pick(values_.far_armour);
    default:
        return Below(2) == 0 ? random_.Next32() : Below(201);
    }
}

std::int32_t ChaosAnswers::MaxArmour() {
    ++answers_;
    switch (Below(4)) {
    case 0: {
        auto cost = static_cast<std::int32_t>(Pick(values_.prices));
        return cost - 1 + static_cast<std::int32_t>(Below(3));
    }
    case 1:
        return Pick(values_.far_max);
    case 2:
        return -static_cast<std::int32_t>(Below(200)); // negative maximum
    default:
        return static_cast<std::int32_t>(random_.Next32());
    }
}

std::uint16_t ChaosAnswers::KeyState(int) {
    ++answers_;
    if (Below(8) == 0) {
        return static_cast<std::uint16_t>(random_.Next32());
    }
    return Pick(values_.key_states);
}

std::uint32_t ChaosAnswers::Timer(std::uint32_t real_ms) {
    ++answers_;
    switch (Below(4)) {
    case 0:
        return real_ms;
    case 1:
        return random_.Next32();
    default:
        return Pick(values_.timer_values);
    }
}

std::int32_t ChaosAnswers::Int(const char*, std::int32_t min, std::int32_t max) {
    ++answers_;
    switch (Below(6)) {
    case 0:
        return min;
    case 1:
        return max; // the host's own source never draws max; a host may
    case 2:
        return static_cast<std::int32_t>(random_.Next32());
    default:
        return random_.Int(min, max == std::numeric_limits<std::int32_t>::max() ? max : max + 1);
    }
}

float ChaosAnswers::Float(const char*, float min, float max) {
    ++answers_;
    switch (Below(12)) {
    case 0:
        return min;
    case 1:
        return max;
    case 2:
        return std::numeric_limits<float>::quiet_NaN();
    case 3:
        return Below(2) == 0 ? std::numeric_limits<float>::infinity()
                             : -std::numeric_limits<float>::infinity();
    case 4:
        return Below(2) == 0 ? std::numeric_limits<float>::max() : -1e30f;
    case 5:
        return 0.0f;
    default:
        return random_.Float(min, max);
    }
}

} // namespace sim
