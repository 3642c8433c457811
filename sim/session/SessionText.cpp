// SessionText.cpp - the words of the session log, the timeline and the
// summary.
//
// Index
//   The rest of the log's lines (an ability use's are korva/UseText.cpp's)
//   Timeline
//   Summary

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

namespace {

// With its sign, unless it is 0: "+12", "-40".
std::string Signed(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

} // namespace

//-----------------------------------------------------------------------------
// The rest of the log's lines
//-----------------------------------------------------------------------------

std::string TextShownText(const TextShown& t) {
    return "\"" + t.text + "\" for " + Fixed(t.duration_ms / 1000.0, 1) + " s";
}

std::string FireText(bool on_fire) {
    return on_fire ? "the character is set on fire" : "the fire is out";
}

std::string InvincibleText(bool invincible) {
    return invincible ? "the player is made invincible" : "the player's invincibility is taken off";
}

std::string CarProtectedText(bool taxi) {
    return std::string(taxi ? "the taxi" : "the car") +
           " is made proof against damage and burst tyres";
}

std::string CarHandedBackText(bool taxi) {
    return std::string(taxi ? "the taxi" : "the car") + " is handed back to the game";
}

std::string AnimsBoostedText(std::uint32_t anims) {
    return std::to_string(anims) + " animations run at double rate";
}

std::string JumpText(const Jump& j, const WorldSettings& settings) {
    bool boosted = j.velocity_sets > 0;
    double height = static_cast<double>(j.peak_z) - static_cast<double>(j.start_z);
    double vz = j.kind == JumpKind::Running ? settings.running_jump_vz : settings.standing_jump_vz;
    double plain = vz * vz / (2.0 * settings.gravity);
    std::string text = std::string(j.kind == JumpKind::Running ? "running" : "standing") +
                       " jump lands after " + Seconds(j.landed_ms - j.started_ms) + ": ";
    if (boosted) {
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

std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

std::string Row(const char* label, const std::string& text) {
    return "  " + Pad(label, 16) + text + "\n";
}

} // namespace

std::string TimelineText(const Scenario& scenario, const RunResult& run) {
    // The name and the description are the file's own: shown with their
    // control characters escaped, for the terminal not to act on them.
    std::string out = "Korva session \"" + Printable(scenario.name) + "\"";
    if (!scenario.file.empty()) {
        out += " (" + Printable(scenario.file) + ")";
    }
    out += ": seed " + std::to_string(run.seed) + ", frames of " + std::to_string(run.frame_ms) +
           " ms, " + Fixed(run.duration_ms / 1000.0, 1) + " s of game time\n";
    if (!scenario.description.empty()) {
        out += Printable(scenario.description, true) + "\n";
    }
    out += "\n    time  what\n";
    for (const LogEntry& e : run.log.entries()) {
        out += TimelineLine(e) + "\n";
    }
    return out;
}

std::string TimelineLine(const LogEntry& e) {
    char time[32];
    std::snprintf(time, sizeof time, "%8.3f", static_cast<double>(e.t_ms) / 1000.0);
    return std::string(time) + "  " + Pad(e.tag, 9) + " " + e.text;
}

//-----------------------------------------------------------------------------
// Summary
//-----------------------------------------------------------------------------

namespace {

// The uses that did their work, by ability in key order, with the variants
// worth a count; then the refusals, by outcome.
std::string AbilitiesUsed(const SessionTotals& t) {
    struct Counted {
        UseVariant variant;
        const char* one;
        const char* many;
    };
    static constexpr Counted kCounted[] = {{UseVariant::Aimed, "aimed", "aimed"},
                                           {UseVariant::Dismissal, "dismissal", "dismissals"}};
    std::string out = Plural(t.all_uses.done(), "use", "uses");
    std::string sep = ": ";
    for (std::size_t index = 0; index < kAbilityCount; ++index) {
        const UseTotals& a = t.by_ability[index];
        if (a.done() == 0) {
            continue;
        }
        out += sep + Abilities()[index].name + " " + std::to_string(a.done());
        for (const Counted& c : kCounted) {
            if (a.done_as(c.variant) > 0) {
                out += " (" + Plural(a.done_as(c.variant), c.one, c.many) + ")";
            }
        }
        sep = ", ";
    }
    if (t.all_uses.refused() > 0) {
        out += "; " + Plural(t.all_uses.refused(), "refusal", "refusals");
        sep = " (";
        for (std::size_t o = 0; o < kUseOutcomeCount; ++o) {
            auto outcome = static_cast<UseOutcome>(o);
            if (outcome != UseOutcome::Done && t.all_uses.refused_as(outcome) > 0) {
                out += sep + OutcomeWord(outcome) + " " +
                       std::to_string(t.all_uses.refused_as(outcome));
                sep = ", ";
            }
        }
        out += ")";
    }
    return out;
}

std::string KorvaMoved(const SessionTotals& t) {
    std::string korva = "spent " + std::to_string(t.korva_spent) + ", regained " +
                        std::to_string(t.korva_regained) + "; " + std::to_string(t.korva_start) +
                        " at the start, " + std::to_string(t.korva_end) + " at the end (maximum " +
                        std::to_string(t.max_armour_end) + ")";
    if (t.korva_scenario_moves > 0) {
        // Signed, so that start - spent + regained + this = end.
        korva += "; the scenario itself moved it by " + Signed(t.korva_moved_by_scenario);
    }
    return korva;
}

// Every blast the world made, then who set them off.
std::string BlastsBy(const SessionTotals& t, const BlastTally& tally, std::uint64_t made) {
    std::string blasts = std::to_string(made);
    std::string sep = ": ";
    for (std::size_t index = 0; index < kAbilityCount; ++index) {
        if (t.by_ability[index].blasts > 0) {
            blasts +=
                sep + Abilities()[index].name + " " + std::to_string(t.by_ability[index].blasts);
            sep = ", ";
        }
    }
    if (tally.other > 0) {
        blasts += sep + "other " + std::to_string(tally.other);
    }
    return blasts;
}

} // namespace

std::string SummaryText(const Scenario&, const RunResult& run) {
    const SessionLog& log = run.log;
    const SessionTotals& t = log.totals();
    std::string out = "\nSummary\n";
    out += Row("abilities used", AbilitiesUsed(t));
    out += Row("korva", KorvaMoved(t));
    out += Row("blasts", BlastsBy(t, log.blasts(), run.world.made.blasts));
    out += Row("squad", std::to_string(t.squad_summoned) + " summoned, " +
                            std::to_string(t.squad_dismissed) + " dismissed; " +
                            std::to_string(t.squad_end) + " at the end, " +
                            std::to_string(t.squad_most) + " at most");
    out += Row("wanted level", std::to_string(t.wanted_end) + " at the end, " +
                                   std::to_string(t.wanted_most) + " at most");
    out +=
        Row("jumps", std::to_string(t.jumps) + ", " + std::to_string(t.jumps_boosted) + " boosted");
    out += Row("passives", Plural(t.fires, "fire", "fires") + ", invincible " +
                               Plural(t.invincible_sets, "time", "times") + ", " +
                               Plural(t.cars_protected, "car", "cars") + " protected, " +
                               std::to_string(t.boosted_anims) + " animations at double rate");
    out += Row("time simulated", Fixed(t.end_ms / 1000.0, 1) + " s of game time in " +
                                     std::to_string(t.frames) + " frames of " +
                                     std::to_string(run.frame_ms) + " ms (seed " +
                                     std::to_string(run.seed) + ")");
    out += Row("wall time", Fixed(run.wall_s, 2) + " s");
    if (!run.ok) {
        out += Row("FAULT", run.fault);
    }
    return out;
}

} // namespace sim
