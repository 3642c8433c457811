// SessionText.h - a session as text: the timeline and the summary that
// korva-sim run prints.

#pragma once

#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <string>

namespace sim {

// A heading line, then one line per entry: game time in seconds, a tag, and
// what happened.
std::string TimelineText(const Scenario& scenario, const RunResult& run);

// One entry of the timeline, without its line end.
std::string TimelineLine(const LogEntry& entry);

// Abilities used, korva spent and regained, blasts, squad, the wanted level,
// jumps, time simulated and wall time.
std::string SummaryText(const Scenario& scenario, const RunResult& run);

} // namespace sim
