// AbilityCatalogue.h - what the stand-in host knows of the plug-in's seven
// abilities: their keys, prices, animations, blasts and messages.
//
// The plug-in keeps these as constants of its own, one file per ability, as
// its conventions want. The host keeps them once, here, for everything that
// tells a session in words or pictures (the session log, its text, the
// report). Nothing here decides which ability ran: the session log knows
// that from the key the dispatch found held; the prices and kinds only say
// which variant it was and how to word what it did. The tests keep their own
// copies, so that a change on either side shows.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// In the order the dispatch tests their keys.
enum class Ability {
    ExplosionRing,
    GroundSlam,
    ShockTrail,
    StunPunchBlast,
    BodyguardSquad,
    HiddenRocketShove,
    WantedLevelReduction,
};
constexpr std::size_t kAbilityCount = 7;

// Which way a use went: chosen on entry for the abilities with an aimed
// price (from whether the player aims), or told by what it did (the squad's
// key summons or dismisses). None for the abilities that have one way only.
enum class UseVariant { None, Plain, Aimed, Summon, Dismissal };
constexpr std::size_t kUseVariantCount = 5;

// How a use ended: it did its work, or a message of the plug-in's refused it
// before anything was spent. The refusals stand in the order the summary
// lists them.
enum class UseOutcome { Done, ShortOfKorva, NotWanted, SquadFull };
constexpr std::size_t kUseOutcomeCount = 4;

// The one wording of each, for the timeline, the summary and the report:
// "aimed", "not enough korva"; "" for None and Done, which go unsaid.
const char* VariantWord(UseVariant variant);
const char* OutcomeWord(UseOutcome outcome);

// A blast kind the ability does not set off.
constexpr std::int32_t kNoBlast = -1;

struct AbilityInfo {
    Ability ability;
    const char* name;  // "ground slam"
    int key;           // virtual-key code
    const char* group; // the animation it plays ("" for the squad)
    const char* anim;
    std::uint32_t cost;       // plain variant; per pass for the ring, per blast for the trail
    std::uint32_t aimed_cost; // 0: no aimed variant
    std::int32_t blast_kind;  // plain variant; the main blast of the slam
    std::int32_t aimed_blast_kind;
    std::int32_t small_blast_kind; // the slam's small blasts
    // The ring and the trail go on for as long as the key is held and korva
    // lasts; the others do one thing per press.
    bool runs_while_held;
    // A message of the ability's own that ends a press before anything is
    // spent (nullptr: none), and the outcome it stands for.
    const char* refusal_text;
    UseOutcome refusal;
    // Its colour wherever a session is drawn: the report's map, chart and
    // legend, and the play page.
    const char* colour;
};

// The rate the passive boost sets for every animation it speeds up.
constexpr float kBoostedAnimSpeed = 2.0f;

// The message every ability shows when korva is short
// (UseOutcome::ShortOfKorva).
constexpr const char* kShortOfKorvaText = "You do not have enough korva!";

// In the order the dispatch tests the keys.
const std::array<AbilityInfo, kAbilityCount>& Abilities();
const AbilityInfo& InfoOf(Ability a);
// The ability on a key; nullptr for a key that has none.
const AbilityInfo* AbilityOnKey(int virtual_key);
// Every price an ability asks, plain and aimed, each once, from the lowest.
const std::vector<std::uint32_t>& AbilityPrices();

} // namespace sim
