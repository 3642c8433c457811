// SessionText.h - a session in words: every line of the timeline, the
// timeline and the summary that korva-sim run prints.
//
// Index
//   Numbers             Fixed, Seconds: the one way numbers are written
//   The log's lines     what an ability use did in a frame, how it ended,
//                       the passives, the meter, texts on screen
//   Timeline, summary   the printed session
//
// The session log (SessionLog.h) works out what happened; the words for it
// are all here, so that a line reads the same wherever it is made.

#pragma once

#include "session/SessionLog.h"
#include "world/World.h"

#include <cstdint>
#include <string>

namespace sim {

struct Scenario;
struct RunResult;

//-----------------------------------------------------------------------------
// Numbers
//-----------------------------------------------------------------------------

// v with that many digits after the point ("%.*f").
std::string Fixed(double v, int digits);
// A span of game time: "1.68 s".
std::string Seconds(std::uint64_t ms);

//-----------------------------------------------------------------------------
// The log's lines
//-----------------------------------------------------------------------------

// One ability use's line for a frame: "ground slam, plain: 25 korva (100 ->
// 75)". Empty when the frame holds nothing worth a line (a ring pass like
// the one before).
std::string UseFrameText(const AbilityUse& use, const UseFrame& frame);
// The line at a use's end, for the abilities whose end says something (the
// ring's and the trail's totals, a shooter that never fired, a reduction
// that found nothing to reduce); empty for the others.
std::string UseOverText(const AbilityUse& use);
// Korva spent while no ability held the script.
std::string LooseSpendText(std::uint32_t cost, std::uint32_t before, std::uint32_t after);
std::string MeterText(std::uint32_t armour, std::int32_t max_armour);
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
