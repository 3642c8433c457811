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
//   then the story's own (SessionStory::SummaryMembers: for a plug-in the
//   host knows nothing of, texts, blasts, wanted {end, most}, jumps {total,
//   boosted}, passives {fires, invincible_sets, cars_protected}; for Korva,
//   korva/KorvaStory.h), and wall_time_s.
std::string SummaryJson(const Scenario& scenario, const RunResult& run);

} // namespace sim
