// SummaryJson.h - a session's summary for programs: korva-sim run
// --summary-json.
//
// The same figures as the summary printed for people (SessionText.h), in a
// form a script reads without depending on its wording. Every build writes
// the same bytes for the same session but for the wall time, which stands
// alone on the last line but one.

#pragma once

#include <string>

namespace sim {

struct Scenario;
struct RunResult;

// The summary as one JSON object, one member per line, ending in a newline.
// Members, in this order:
//   format "korva-summary", version 1, scenario (its name), seed, frame_ms,
//   frames, end_ms (game time played), calls (the plug-in's native calls,
//   as many as a trace of the session has lines), ok, fault ("" when ok),
//   uses (uses that did their work), uses_by_ability (every ability, by
//   name, in key order), refusals, refusals_by_reason, blasts,
//   blasts_by_ability (the abilities that set off any, and "other"),
//   korva {start, end, spent, regained, moved_by_scenario, max_end},
//   squad {summoned, dismissed, end, most}, wanted {end, most},
//   jumps {total, boosted}, passives {fires, invincible_sets,
//   cars_protected, boosted_anims}, wall_time_s.
std::string SummaryJson(const Scenario& scenario, const RunResult& run);

} // namespace sim
