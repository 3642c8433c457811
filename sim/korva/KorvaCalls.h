// KorvaCalls.h - what the plug-in's calls tell of which ability holds its
// script.
//
// The plug-in's frame loop begins every frame with GetPlayerId; its
// dispatch then asks for the ability keys in table order and runs the
// ability of the first it finds down; an ability asks for its own key only,
// last of all while it waits for that key's release. So a query of an
// ability's key found down, while no ability holds the script, begins a use
// of it; a query of the running ability's own key says it still runs; a
// query of another key, or the next GetPlayerId, says it is over. The
// session log (session/SessionLog.h) takes its uses from these steps alone,
// never from what an ability cost or set off.

#pragma once

#include "engine/CallObserver.h"
#include "korva/AbilityCatalogue.h"
#include "world/World.h"

#include <array>
#include <optional>
#include <string_view>

namespace sim {

// What one call does to the use that holds the script, in this order: it
// runs on (to this call at least), or it ends; then a new use may begin.
struct UseStep {
    bool runs_on = false;
    bool ends = false;
    bool at_frame_top = false; // it ended because the frame loop began a frame
    const AbilityInfo* begins = nullptr;
};

// The calls StepOf tells anything from; with Wait, whose return begins each
// frame of the script, the log reads these alone.
inline constexpr std::array<std::string_view, 3> kUseCalls = {"GetPlayerId", "GetKeyState", "Wait"};

// running: the ability whose use holds the script, nullopt when none does.
UseStep StepOf(const ObservedCall& call, std::optional<Ability> running, const Keyboard& keys);

} // namespace sim
