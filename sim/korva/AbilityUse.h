// AbilityUse.h - one use of an ability as the session log tells it: the
// whole press, and what it did in one frame before that is worded
// (korva/UseText.h).

#pragma once

#include "korva/AbilityCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

struct AbilityUse {
    Ability ability = Ability::ExplosionRing;
    std::uint64_t start_ms = 0; // when the dispatch found its key down
    std::uint64_t end_ms = 0;   // when it returned: its last query of its own key
    UseVariant variant = UseVariant::None;
    UseOutcome outcome = UseOutcome::Done;
    bool ran_out = false;      // a ring or trail that stopped for want of korva
    bool fired = false;        // the rocket shove's shooter fired
    bool anim_started = false; // its own animation began
    std::uint32_t spent = 0;
    std::uint32_t korva_before = 0;
    std::uint32_t korva_after = 0;
    std::uint32_t blasts = 0;
    std::uint32_t blast_frames = 0;
    std::uint32_t last_blasts_per_frame = 0;
    std::map<std::int32_t, std::uint32_t> blast_kinds;
    int squad_after = -1;
    int members_changed = 0; // joined (summon) or dismissed
    int wanted_before = -1;
    int wanted_after = -1; // -1: the use did not change the wanted level
    bool open = true;
    bool Refused() const { return outcome != UseOutcome::Done; }
    // Did anything at all yet: spent, started its animation, set off a blast.
    bool Acted() const { return spent > 0 || anim_started || blasts > 0; }
};

// What one use did in one frame, gathered by the recognisers and worded as
// one line (SessionText.h) once the frame is over.
struct UseFrame {
    std::size_t use = 0;   // index into SessionLog::uses()
    bool opened = false;   // the use began in this frame
    bool own_anim = false; // its animation started
    std::uint32_t spent = 0;
    std::uint32_t korva_from = 0;
    std::uint32_t korva_to = 0;
    std::uint32_t blasts = 0;
    std::map<std::int32_t, std::uint32_t> kinds;
    // The blasts a frame of the ring's frame before (0: its first).
    std::uint32_t blasts_frame_before = 0;
    bool refused = false;             // with the use's outcome
    std::uint32_t korva_short_of = 0; // the price that korva fell short of, when refused so
    std::uint32_t korva_had = 0;
    std::vector<std::optional<std::int32_t>> joined; // the weapon of each member who joined
    bool shooter = false; // the rocket shove's invisible shooter appeared
    int dismissed = 0;
    std::vector<double> rocket_headings_deg;
    std::vector<std::pair<int, int>> wanted; // from, to
    bool ran_out = false;
    // Squad members the plug-in counts after this frame and how many of them
    // are still there; set in frames where members joined or were let go.
    int roster = -1;
    int alive = -1;
    bool closed = false;       // the use ended in this frame
    bool at_frame_top = false; // ... before the plug-in did anything else in it
};

} // namespace sim
