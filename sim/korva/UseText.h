// UseText.h - the words for what an ability did: a use's line for a
// frame, its end, korva spent outside any use, the meter and the boost. The session's
// other words are the session room's (session/SessionText.h).

#pragma once

#include "korva/AbilityUse.h"

#include <cstdint>
#include <string>

namespace sim {

// One ability use's line for a frame: "ground slam, plain: 25 korva (100 ->
// 75)". Empty when the frame holds nothing worth a line (a ring pass like
// the one before).
std::string UseFrameText(const AbilityUse& use, const UseFrame& frame);
// The line at a use's end, for the abilities whose end says something (the
// ring's and the trail's totals, a shooter that never fired, a reduction
// that found nothing to reduce); empty for the others.
std::string UseOverText(const AbilityUse& use);
// Korva spent while no ability held the script.
std::string LooseSpendText(std::uint32_t cost, std::uint32_t before, std::uint32_t after);
std::string MeterText(std::uint32_t armour, std::int32_t max_armour);
// The passive boost, when it is first seen.
std::string AnimsBoostedText(std::uint32_t anims);

} // namespace sim
