/*
 * Keeps the ability facts in one constant table and answers lookups from it: by ability, by key,
 * and as a list of distinct prices. A lookup by ability uses the enum value as the row index, so
 * the rows must stand in enum order, while a lookup by key scans the rows. The two word functions
 * stand apart from the table and turn enum values into fixed text.
 */
#include "korva/AbilityCatalogue.h"
#include "engine/Invariant.h"

#include <algorithm>
#include <cassert>

namespace sim {

// Built on the first call and kept until the program ends, so references and pointers to its rows
// can be held.
const std::array<AbilityInfo, kAbilityCount>& Abilities() {
    // clang-format off
    static const std::array<AbilityInfo, kAbilityCount> table = {{
        // ability, name, key, animation, cost, aimed cost, blast kinds (plain, aimed, small),
        // runs while held, refusal message, its outcome, colour
        {Ability::ExplosionRing, "explosion ring", 101, "PED", "HANDSUP", 2, 0,
         2, kNoBlast, kNoBlast, true, nullptr, UseOutcome::Done, "#e4572e"},
        {Ability::GroundSlam, "ground slam", 105, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_C", 25, 50,
         6, 13, 3, false, nullptr, UseOutcome::Done, "#7b2cbf"},
        {Ability::ShockTrail, "shock trail", 104, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D", 5, 0,
         1, kNoBlast, kNoBlast, true, nullptr, UseOutcome::Done, "#f3a712"},
        {Ability::StunPunchBlast, "stun-punch blast", 103, "MELEE_UNARMED_BASE", "STUN_PUNCH", 15, 30,
         0, 2, kNoBlast, false, nullptr, UseOutcome::Done, "#2e86de"},
        {Ability::BodyguardSquad, "bodyguard squad", 102, "", "", 30, 0,
         7, kNoBlast, kNoBlast, false, "You cannot create more members!", UseOutcome::SquadFull, "#2a9d8f"},
        {Ability::HiddenRocketShove, "hidden rocket shove", 99, "MELEE_PED_UNARMED", "SHOVE", 20, 0,
         kNoBlast, kNoBlast, kNoBlast, false, nullptr, UseOutcome::Done, "#d62828"},
        {Ability::WantedLevelReduction, "wanted-level reduction", 98, "PED", "FUCK_U", 100, 0,
         kNoBlast, kNoBlast, kNoBlast, false, "You do not need use that at this moment!", UseOutcome::NotWanted, "#555555"},
    }};
    // clang-format on
    return table;
}

const char* VariantWord(UseVariant variant) {
    switch (variant) {
    case UseVariant::None:
        return "";
    case UseVariant::Plain:
        return "plain";
    case UseVariant::Aimed:
        return "aimed";
    case UseVariant::Summon:
        return "summon";
    case UseVariant::Dismissal:
        return "dismissal";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new enumerator lacks a word.
    return "";
}

const char* OutcomeWord(UseOutcome outcome) {
    switch (outcome) {
    case UseOutcome::Done:
        return "";
    case UseOutcome::ShortOfKorva:
        return "not enough korva";
    case UseOutcome::NotWanted:
        return "not wanted";
    case UseOutcome::SquadFull:
        return "squad full";
    }
    return "";
}

// The check compares the row's own ability with the one asked for, which catches rows and
// enumerators that have drifted apart. GroundSlam, value 1, must find the second row.
const AbilityInfo& InfoOf(Ability a) {
    const AbilityInfo& info = Abilities()[static_cast<std::size_t>(a)];
    KORVA_INVARIANT(info.ability == a, "the catalogue lists the abilities in their order");
    return info;
}

// Keys differ between rows, so the first match is the only one: 105 gives the ground slam.
const AbilityInfo* AbilityOnKey(int virtual_key) {
    for (const AbilityInfo& info : Abilities()) {
        if (info.key == virtual_key) {
            return &info;
        }
    }
    return nullptr;
}

const std::vector<std::uint32_t>& AbilityPrices() {
    static const std::vector<std::uint32_t> prices = [] {
        std::vector<std::uint32_t> all;
        for (const AbilityInfo& info : Abilities()) {
            all.push_back(info.cost);
            // Without this test the 0 that marks a missing aimed variant would be listed as the
            // lowest price.
            if (info.aimed_cost != 0) {
                all.push_back(info.aimed_cost);
            }
        }
        // unique drops only neighbouring equals, so the sort must come first. The nine prices
        // collected hold 30 twice (aimed stun punch, squad) and become 2, 5, 15, 20, 25, 30, 50,
        // 100.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return prices;
}

} // namespace sim
