#include "korva/KorvaBoundaries.h"

#include "korva/AbilityCatalogue.h"

#include <array>
#include <cstdint>
#include <limits>

namespace sim {

namespace {

// Values far from every price, where signed and unsigned readings part.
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
// (4000), and the shock trail's intervals (0 to 250, 125 in the middle),
// and the wrap.
constexpr std::array<std::uint32_t, 16> kTimerValues = {
    0u,    1u,    125u,  249u,  250u,  251u,  999u,        1000u,
    1001u, 1999u, 2000u, 2001u, 3999u, 4000u, 0x7FFFFFFFu, 0xFFFFFFFFu,
};

// No handle, small ones, the first of each kind the host gives out, and
// ones with the top bit set.
constexpr std::array<std::uint32_t, 8> kHandles = {
    0u, 1u, 0x1001u, 0x2001u, 0x7FFFFFFFu, 0x80000000u, 0x80001001u, 0xFFFFFFFFu,
};

} // namespace

const ChaosValues& KorvaBoundaries() {
    static const ChaosValues values{
        AbilityPrices(), kFarArmour, kFarMax, kKeyStates, kTimerValues, kHandles,
    };
    return values;
}

} // namespace sim
