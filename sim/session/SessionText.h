// SessionText.h - a session in words: every line of the timeline, the
// timeline and the summary that korva-sim run prints.
//
// Index
//   The log's lines     the passives, texts on screen (numbers are written
//                       as engine/NumberText.h says, an ability use's lines
//                       and the meter as korva/UseText.h does)
//   Timeline, summary   the printed session
//
// The session log (SessionLog.h) works out what happened; the words for it
// are here and, for what the plug-in's own story tells, in that story's
// room, so that a line reads the same wherever it is made.

#pragma once

#include "engine/NumberText.h"
#include "session/SessionLog.h"
#include "world/World.h"

#include <cstdint>
#include <string>

namespace sim {

struct Scenario;
struct RunResult;

//-----------------------------------------------------------------------------
// The log's lines
//-----------------------------------------------------------------------------

std::string TextShownText(const TextShown& text);
std::string FireText(bool on_fire);
std::string InvincibleText(bool invincible);
std::string CarProtectedText(bool taxi);
std::string CarHandedBackText(bool taxi);
std::string JumpText(const Jump& jump, const WorldSettings& settings);

//-----------------------------------------------------------------------------
// Timeline, summary
//-----------------------------------------------------------------------------

// A heading line, then one line per entry: game time in seconds, a tag, and
// what happened.
std::string TimelineText(const Scenario& scenario, const RunResult& run);

// One entry of the timeline, without its line end.
std::string TimelineLine(const LogEntry& entry);

// The story's rows (SessionStory::SummaryRows), then the time simulated and
// the wall time.
std::string SummaryText(const Scenario& scenario, const RunResult& run);

// One row of the summary, and the figures every session has, for a story's
// rows.
std::string SummaryRow(const std::string& label, const std::string& text);
std::string WantedLevelText(const SessionTotals& totals);
std::string JumpsText(const SessionTotals& totals);
std::string PassivesText(const SessionTotals& totals); // fires, invincibility, cars

} // namespace sim
