// SessionText.cpp - the words of the session log, the timeline and the
// summary.
//
// Index
//   Numbers
//   One ability use: its line for a frame, its end
//   The rest of the log's lines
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

//-----------------------------------------------------------------------------
// Numbers
//-----------------------------------------------------------------------------

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Seconds(std::uint64_t ms) {
    return Fixed(static_cast<double>(ms) / 1000.0, 2) + " s";
}

namespace {

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string KorvaChange(std::uint32_t before, std::uint32_t after) {
    return std::to_string(before) + " -> " + std::to_string(after);
}

std::string KindList(const std::map<std::int32_t, std::uint32_t>& kinds) {
    std::string out;
    for (const auto& [kind, n] : kinds) {
        out += (out.empty() ? "" : ", ") + std::string("kind ") + std::to_string(kind);
        if (n > 1) {
            out += " x" + std::to_string(n);
        }
    }
    return out;
}

// With its sign, unless it is 0: "+12", "-40".
std::string Signed(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

//-----------------------------------------------------------------------------
// One ability use
//-----------------------------------------------------------------------------

std::string BlastsText(const AbilityInfo& info, const AbilityUse& u, const UseFrame& f) {
    switch (info.ability) {
    case Ability::ExplosionRing:
        // Said only when the ring widens to more blasts a frame.
        if (f.blasts == f.blasts_frame_before) {
            return "";
        }
        return f.blasts_frame_before == 0 ? "blasts begin, " + std::to_string(f.blasts) + " a frame"
                                          : std::to_string(f.blasts) + " blasts a frame";
    case Ability::ShockTrail:
        return u.blasts == f.blasts ? "first blast at the character's feet"
                                    : "trail blast " + std::to_string(u.blasts);
    case Ability::BodyguardSquad:
        return "a blast where the member will stand";
    default:
        break;
    }
    auto small = f.kinds.find(info.small_blast_kind);
    if (small != f.kinds.end() && f.kinds.size() > 1) {
        std::int32_t main = f.kinds.begin()->first == info.small_blast_kind
                                ? f.kinds.rbegin()->first
                                : f.kinds.begin()->first;
        return std::to_string(f.blasts) + " blasts: the main one (kind " + std::to_string(main) +
               ") and " + std::to_string(small->second) + " small (kind " +
               std::to_string(info.small_blast_kind) + ")";
    }
    return std::to_string(f.blasts) + (f.blasts == 1 ? " blast (" : " blasts (") +
           KindList(f.kinds) + ")";
}

// What one use did in a frame, each a part of its line: what happened
// first, then what it cost and set off, then what ended it.
std::vector<std::string> UseFrameParts(const AbilityInfo& info, const AbilityUse& u,
                                       const UseFrame& f) {
    std::vector<std::string> parts;
    if (f.own_anim) {
        if (u.ability == Ability::ExplosionRing) {
            parts.push_back("hands up");
        } else if (u.ability == Ability::ShockTrail) {
            parts.push_back("ground attack");
        }
    }
    if (f.refused) {
        if (u.outcome == UseOutcome::ShortOfKorva) {
            parts.push_back("not enough korva (" + std::to_string(f.korva_had) + " of " +
                            std::to_string(f.korva_short_of) + ")");
        } else if (u.ability == Ability::BodyguardSquad) {
            parts.push_back("the squad is full, nothing spent");
        } else {
            parts.push_back(std::string(OutcomeWord(u.outcome)) + ", nothing spent");
        }
    }
    for (const std::optional<std::int32_t>& weapon : f.joined) {
        parts.push_back("a member joins (" +
                        (weapon ? "weapon " + std::to_string(*weapon) : std::string("no weapon")) +
                        ")");
    }
    if (f.shooter) {
        parts.push_back("an invisible shooter stands beside the character");
    }
    if (f.dismissed > 0) {
        parts.push_back(Plural(static_cast<std::uint64_t>(f.dismissed), "member", "members") +
                        " dismissed");
    }
    for (double heading : f.rocket_headings_deg) {
        parts.push_back("the shooter fires a rocket, heading " + Fixed(heading, 0) + " degrees");
    }
    for (const auto& [from, to] : f.wanted) {
        parts.push_back("wanted level " + std::to_string(from) + " -> " + std::to_string(to));
    }
    // A ring's every pass costs korva; its total comes at its end.
    if (f.spent > 0 && u.ability != Ability::ExplosionRing) {
        std::string price =
            std::to_string(f.spent) + " korva (" + KorvaChange(f.korva_from, f.korva_to) + ")";
        parts.push_back(u.ability == Ability::BodyguardSquad ? "summon for " + price : price);
    }
    if (f.blasts > 0) {
        std::string blasts = BlastsText(info, u, f);
        if (!blasts.empty()) {
            parts.push_back(blasts);
        }
    }
    if (f.ran_out) {
        parts.push_back("out of korva");
    }
    return parts;
}

} // namespace

std::string UseFrameText(const AbilityUse& u, const UseFrame& f) {
    const AbilityInfo& info = InfoOf(u.ability);
    std::vector<std::string> parts = UseFrameParts(info, u, f);
    if (parts.empty()) {
        return ""; // a ring pass like the one before, a squad key still held
    }

    std::string text = info.name;
    // The variant chosen on entry; the squad's shows in what it did.
    if (f.opened && (u.variant == UseVariant::Plain || u.variant == UseVariant::Aimed)) {
        text += ", " + std::string(VariantWord(u.variant));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + parts[i];
    }
    if (f.roster >= 0) {
        // The plug-in counts every member since the last dismissal, also
        // those the game has taken away since.
        text += "; squad of " + std::to_string(f.roster);
        if (f.alive != f.roster) {
            text += ", " + std::to_string(f.alive) + " of them still there";
        }
    }
    return text;
}

std::string UseOverText(const AbilityUse& u) {
    const AbilityInfo& info = InfoOf(u.ability);
    if (u.Refused()) {
        return "";
    }
    std::string over = std::string(info.name) + " over after " + Seconds(u.end_ms - u.start_ms);
    if (info.runs_while_held) {
        std::string text = over + ": ";
        if (u.blasts == 0) {
            text += "let go before the first blast";
        } else {
            text += Plural(u.blasts, "blast", "blasts");
            if (u.ability == Ability::ExplosionRing) {
                text += " in " + Plural(u.blast_frames, "pass", "passes");
            }
            text += ", " + std::to_string(u.spent) + " korva (" +
                    KorvaChange(u.korva_before, u.korva_after) + ")";
        }
        if (u.ran_out) {
            text += ", stopped short of korva";
        }
        return text;
    }
    if (u.ability == Ability::HiddenRocketShove && !u.fired) {
        return over + ": the shooter never fired";
    }
    // It reads the level only after its gesture has begun: a level the
    // scenario took to 0 by then is left as it is, the korva spent all the same.
    if (u.ability == Ability::WantedLevelReduction && u.spent > 0 && u.wanted_after < 0) {
        return over + ": no longer wanted by then, nothing to reduce";
    }
    return "";
}

//-----------------------------------------------------------------------------
// The rest of the log's lines
//-----------------------------------------------------------------------------

std::string LooseSpendText(std::uint32_t cost, std::uint32_t before, std::uint32_t after) {
    return std::to_string(cost) + " korva spent (" + KorvaChange(before, after) + ")";
}

std::string MeterText(std::uint32_t armour, std::int32_t max) {
    std::string text;
    if (max > 0) {
        constexpr int kWidth = 20;
        double f = std::min(1.0, static_cast<double>(armour) / static_cast<double>(max));
        int full = static_cast<int>(std::lround(f * kWidth));
        text = "[" + std::string(static_cast<std::size_t>(full), '#') +
               std::string(static_cast<std::size_t>(kWidth - full), '.') + "] ";
    }
    return text + std::to_string(armour) + " of " + std::to_string(max);
}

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
