// SessionText.cpp - the words of the session log, the timeline and the
// summary.
//
// Index
//   The log's lines (the world's; a story's own are its room's)
//   Timeline
//   Summary      the rows of a plug-in the host knows nothing of, the figures
//                every session has

#include "session/SessionText.h"

#include "session/PrintableText.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace sim {

//-----------------------------------------------------------------------------
// The log's lines
//-----------------------------------------------------------------------------

std::string TextShownText(const TextShown& t) {
    // Dividing by 1000.0 rather than 1000 keeps the fraction: 2500 ms reads as 2.5 s.
    return "\"" + t.text + "\" for " + Fixed(t.duration_ms / 1000.0, 1) + " s";
}

std::string FireText(bool on_fire) {
    return on_fire ? "the character is set on fire" : "the fire is out";
}

std::string InvincibleText(bool invincible) {
    return invincible ? "the player is made invincible" : "the player's invincibility is taken off";
}

std::string CarProtectedText(bool taxi) {
    // The std::string makes + a string join; two bare literals could not be added.
    return std::string(taxi ? "the taxi" : "the car") +
           " is made proof against damage and burst tyres";
}

std::string CarHandedBackText(bool taxi) {
    return std::string(taxi ? "the taxi" : "the car") + " is handed back to the game";
}

std::string JumpText(const Jump& j, const WorldSettings& settings) {
    // A single velocity set during the jump is enough to count it as boosted.
    bool boosted = j.velocity_sets > 0;
    // The rise above the take-off point, not the height in the world; both ends are widened to
    // double before subtracting.
    double height = static_cast<double>(j.peak_z) - static_cast<double>(j.start_z);
    double vz = j.kind == JumpKind::Running ? settings.running_jump_vz : settings.standing_jump_vz;
    // The peak of a jump left to gravity alone, v * v / (2 * g): 5 m/s under a gravity of 10 gives
    // 25 / 20 = 1.25 m. Gravity must be a positive, non-zero figure here. The result is printed
    // beside the real peak, so a reader can see what the boost added.
    double plain = vz * vz / (2.0 * settings.gravity);
    std::string text = std::string(j.kind == JumpKind::Running ? "running" : "standing") +
                       " jump lands after " + Seconds(j.landed_ms - j.started_ms) + ": ";
    if (boosted) {
        // When the velocity was set several times in one jump, only the last set is told.
        text += "boosted, up at " + Fixed(j.last_velocity_set.z, 1) + " m/s, ";
    } else {
        text += "not boosted, ";
    }
    text += "peak " + Fixed(height, 1) + " m (" + Fixed(plain, 1) + " m unboosted)";
    if (j.landed_in_water) {
        text += ", in the water";
    }
    return text;
}

//-----------------------------------------------------------------------------
// Timeline
//-----------------------------------------------------------------------------

namespace {

// Fills up to the width but never cuts: a longer text comes back whole and pushes the rest of its
// line to the right. The width counts bytes, not characters.
std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

} // namespace

std::string TimelineText(const Scenario& scenario, const RunResult& run) {
    // The name and the description are the file's own: shown with their
    // control characters escaped, for the terminal not to act on them.
    std::string out =
        std::string(run.log.story().SessionName()) + " \"" + Printable(scenario.name) + "\"";
    if (!scenario.file.empty()) {
        out += " (" + Printable(scenario.file) + ")";
    }
    // These figures come from the run, not the scenario, because the options may have overridden
    // the scenario's own values.
    out += ": seed " + std::to_string(run.seed) + ", frames of " + std::to_string(run.frame_ms) +
           " ms, " + Fixed(run.duration_ms / 1000.0, 1) + " s of game time\n";
    if (!scenario.description.empty()) {
        out += Printable(scenario.description, true) + "\n";
    }
    out += "\n    time  what\n";
    // Entries are printed in the order the log holds them; nothing is sorted here.
    for (const LogEntry& e : run.log.entries()) {
        out += TimelineLine(e) + "\n";
    }
    return out;
}

std::string TimelineLine(const LogEntry& e) {
    char time[32];
    // Eight columns, to end under the word "time" of the heading: 12345 ms becomes 12.345 with two
    // spaces before it. Even the largest 64-bit count of milliseconds takes 21 characters, so the
    // buffer has room.
    std::snprintf(time, sizeof time, "%8.3f", static_cast<double>(e.t_ms) / 1000.0);
    return std::string(time) + "  " + Pad(e.tag, 9) + " " + e.text;
}

//-----------------------------------------------------------------------------
// Summary
//-----------------------------------------------------------------------------

std::string SummaryRow(const std::string& label, const std::string& text) {
    // No space is added after the label, so a label of 16 bytes or more would run straight into
    // its text. "blasts" gets ten spaces, and "time simulated" still gets two.
    return "  " + Pad(label, 16) + text + "\n";
}

std::string WantedLevelText(const SessionTotals& t) {
    return std::to_string(t.wanted_end) + " at the end, " + std::to_string(t.wanted_most) +
           " at most";
}

std::string JumpsText(const SessionTotals& t) {
    // The boosted jumps are part of the first number, not in addition to it: "5, 2 boosted" means
    // five jumps in all.
    return std::to_string(t.jumps) + ", " + std::to_string(t.jumps_boosted) + " boosted";
}

std::string PassivesText(const SessionTotals& t) {
    return Plural(t.fires, "fire", "fires") + ", invincible " +
           Plural(t.invincible_sets, "time", "times") + ", " +
           Plural(t.cars_protected, "car", "cars") + " protected";
}

// A plug-in the host knows nothing of: what it showed and set off, and how
// much it asked of the host.
std::vector<std::pair<std::string, std::string>>
SessionStory::SummaryRows(const RunResult& run) const {
    const SessionTotals& t = run.log.totals();
    // The blasts are read from the world as the session left it, the other figures from the log's
    // counts; run.calls is itself a copy of the log's calls_made.
    return {{"texts shown", std::to_string(t.texts)},
            {"blasts", std::to_string(run.world.made.blasts)},
            {"calls", std::to_string(run.calls)},
            {"wanted level", WantedLevelText(t)},
            {"jumps", JumpsText(t)},
            {"passives", PassivesText(t)}};
}

std::string SummaryText(const Scenario&, const RunResult& run) {
    const SessionTotals& t = run.log.totals();
    std::string out = "\nSummary\n";
    // The story's rows come first, through a virtual call, so another story can replace them while
    // the rows below stay the same for every session.
    for (const auto& [label, text] : run.log.story().SummaryRows(run)) {
        out += SummaryRow(label, text);
    }
    // The time and frames are the log's totals, not the duration asked for, which a stopped or
    // failed run does not reach.
    out += SummaryRow("time simulated", Fixed(t.end_ms / 1000.0, 1) + " s of game time in " +
                                            std::to_string(t.frames) + " frames of " +
                                            std::to_string(run.frame_ms) + " ms (seed " +
                                            std::to_string(run.seed) + ")");
    out += SummaryRow("wall time", Fixed(run.wall_s, 2) + " s");
    if (!run.ok) {
        out += SummaryRow("FAULT", run.fault);
    }
    return out;
}

} // namespace sim
