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
// are here and, for what an ability did, in korva/UseText.h, so that a line
// reads the same wherever it is made.

#pragma once

#include "engine/NumberText.h"
#include "korva/UseText.h"
#include "session/SessionLog.h"
#include "world/World.h"

#include <cstdint>
#include <string>

namespace sim {

struct Scenario;
struct RunResult;

//-----------------------------------------------------------------------------
// The log's lines (an ability use's, the meter's: korva/UseText.h)
//-----------------------------------------------------------------------------

std::string TextShownText(const TextShown& text);
std::string FireText(bool on_fire);
std::string InvincibleText(bool invincible);
std::string CarProtectedText(bool taxi);
std::string CarHandedBackText(bool taxi);
std::string AnimsBoostedText(std::uint32_t anims);
std::string JumpText(const Jump& jump, const WorldSettings& settings);

//-----------------------------------------------------------------------------
// Timeline, summary
//-----------------------------------------------------------------------------

// A heading line, then one line per entry: game time in seconds, a tag, and
// what happened.
std::string TimelineText(const Scenario& scenario, const RunResult& run);

// One entry of the timeline, without its line end.
std::string TimelineLine(const LogEntry& entry);

// Abilities used, korva spent and regained, blasts, squad, the wanted level,
// jumps, time simulated and wall time.
std::string SummaryText(const Scenario& scenario, const RunResult& run);

} // namespace sim
