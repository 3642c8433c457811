// ChaosAnswers.cpp - the drawn answers (ChaosAnswers.h says what is drawn).
//
// Index
//   The values drawn from   costs, far armour and maxima, key states,
//                           timer thresholds, handles
//   Bool, PlayerIndex, Handle, Armour, MaxArmour, KeyState, Timer, Int,
//   Float                   one answer each

#include "natives/ChaosAnswers.h"

#include "world/AbilityCatalogue.h"

#include <array>
#include <cassert>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// Armour and the maximum are drawn at, one below and one above each price
// of the abilities (AbilityPrices), among other values.

// Values far from every cost, where signed and unsigned readings part.
constexpr std::array<std::uint32_t, 10> kFarArmour = {
    0u,          1u,          101u,        1000u,       0x7FFFFFFEu,
    0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu,
};

constexpr std::array<std::int32_t, 8> kFarMax = {
    0,
    1,
    -1,
    -100,
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::min() + 1,
    std::numeric_limits<std::int32_t>::max(),
    std::numeric_limits<std::int32_t>::max() - 1,
};

// Held (with and without the toggle bit), up, toggle bit only, top bit
// only, and a few other states that are not "held".
constexpr std::array<std::uint16_t, 9> kKeyStates = {
    0xFF80, 0xFF81, 0x0000, 0x0001, 0x8000, 0xFF00, 0x7F80, 0x00FF, 0xFEFF,
};

// Every threshold a timer is compared with: the korva tick (1000), the
// squad's hold (1000, 2000), the animation end (2000), the rocket's shot
// (4000), and the shock trail's intervals (0 to 250).
constexpr std::array<std::uint32_t, 16> kTimerValues = {
    0u,    1u,    125u,  249u,  250u,  251u,  999u,        1000u,
    1001u, 1999u, 2000u, 2001u, 3999u, 4000u, 0x7FFFFFFFu, 0xFFFFFFFFu,
};

constexpr std::array<std::uint32_t, 8> kHandles = {
    0u, 1u, 0x1001u, 0x2001u, 0x7FFFFFFFu, 0x80000000u, 0x80001001u, 0xFFFFFFFFu,
};

} // namespace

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
    return kHandles[Below(kHandles.size())];
}

std::uint32_t ChaosAnswers::Armour() {
    ++answers_;
    switch (Below(3)) {
    case 0: {
        const std::vector<std::uint32_t>& costs = AbilityPrices();
        std::uint32_t cost = costs[Below(static_cast<std::uint32_t>(costs.size()))];
        return cost - 1 + Below(3); // one below, at, one above
    }
    case 1:
        return kFarArmour[Below(kFarArmour.size())];
    default:
        return Below(2) == 0 ? random_.Next32() : Below(201);
    }
}

std::int32_t ChaosAnswers::MaxArmour() {
    ++answers_;
    switch (Below(4)) {
    case 0: {
        const std::vector<std::uint32_t>& costs = AbilityPrices();
        auto cost =
            static_cast<std::int32_t>(costs[Below(static_cast<std::uint32_t>(costs.size()))]);
        return cost - 1 + static_cast<std::int32_t>(Below(3));
    }
    case 1:
        return kFarMax[Below(kFarMax.size())];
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
    return kKeyStates[Below(kKeyStates.size())];
}

std::uint32_t ChaosAnswers::Timer(std::uint32_t real_ms) {
    ++answers_;
    switch (Below(4)) {
    case 0:
        return real_ms;
    case 1:
        return random_.Next32();
    default:
        return kTimerValues[Below(kTimerValues.size())];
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
