#include "korva/KorvaFacts.h"

#include "korva/AbilityCatalogue.h"

#include <array>
#include <cstring>

namespace sim {

bool IsPluginText(const char* text) {
    if (std::strcmp(text, kWelcomeText) == 0 || std::strcmp(text, kShortOfKorvaText) == 0) {
        return true;
    }
    for (const AbilityInfo& info : Abilities()) {
        if (info.refusal_text != nullptr && std::strcmp(text, info.refusal_text) == 0) {
            return true;
        }
    }
    return false;
}

std::span<const std::uint32_t> PluginWaitsMs() {
    // A frame (0); the stun punch's 200 ms, the trail's 230, the wanted
    // gesture's 250, the squad's 300, the ring's 500, the slam's 650; the
    // greeting's 5000.
    static constexpr std::array<std::uint32_t, 8> waits = {0, 200, 230, 250, 300, 500, 650, 5000};
    return waits;
}

} // namespace sim
