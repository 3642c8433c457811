#include "session/SessionText.h"

#include <cstdio>
#include <map>

namespace sim {

namespace {

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

std::string Row(const char* label, const std::string& text) {
    return "  " + Pad(label, 16) + text + "\n";
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string TimelineText(const Scenario& scenario, const RunResult& run) {
    std::string out = "Korva session \"" + scenario.name + "\"";
    if (!scenario.file.empty()) {
        out += " (" + scenario.file + ")";
    }
    out += ": seed " + std::to_string(run.seed) + ", frames of " + std::to_string(run.frame_ms) +
           " ms, " + Fixed(run.duration_ms / 1000.0, 1) + " s of game time\n";
    if (!scenario.description.empty()) {
        out += scenario.description + "\n";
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

std::string SummaryText(const Scenario&, const RunResult& run) {
    const SessionLog& log = run.log;
    const SessionTotals& t = log.totals();
    std::string out = "\nSummary\n";

    // Uses that did their work, by ability in key order; refusals apart.
    std::map<std::size_t, std::pair<int, int>> used; // ability -> (uses, aimed)
    std::map<std::string, int> refused;
    int uses = 0;
    int refusals = 0;
    for (const AbilityUse& u : log.uses()) {
        if (u.Refused()) {
            ++refused[u.outcome];
            ++refusals;
            continue;
        }
        ++uses;
        auto& [n, special] = used[static_cast<std::size_t>(u.ability)];
        ++n;
        special += u.variant == "aimed" || u.variant == "dismissal";
    }
    std::string abilities = Plural(static_cast<std::uint64_t>(uses), "use", "uses");
    std::string sep = ": ";
    for (const auto& [index, counts] : used) {
        const AbilityInfo& info = Abilities()[index];
        abilities += sep + info.name + " " + std::to_string(counts.first);
        if (counts.second > 0) {
            bool squad = info.ability == Ability::BodyguardSquad;
            abilities += " (" + std::to_string(counts.second) +
                         (squad ? (counts.second == 1 ? " dismissal" : " dismissals") : " aimed") +
                         ")";
        }
        sep = ", ";
    }
    if (refusals > 0) {
        abilities += "; " + Plural(static_cast<std::uint64_t>(refusals), "refusal", "refusals");
        sep = " (";
        for (const auto& [why, n] : refused) {
            abilities += sep + why + " " + std::to_string(n);
            sep = ", ";
        }
        abilities += ")";
    }
    out += Row("abilities used", abilities);

    std::string korva = "spent " + std::to_string(t.korva_spent) + ", regained " +
                        std::to_string(t.korva_regained) + "; " + std::to_string(t.korva_start) +
                        " at the start, " + std::to_string(t.korva_end) + " at the end (maximum " +
                        std::to_string(t.max_armour_end) + ")";
    if (t.korva_set_by_scenario > 0) {
        korva += "; the scenario itself moved it by " + std::to_string(t.korva_set_by_scenario);
    }
    out += Row("korva", korva);

    std::map<std::size_t, std::uint32_t> by_ability;
    std::uint32_t other = 0;
    for (const auto& owner : log.blast_owner()) {
        if (owner) {
            ++by_ability[static_cast<std::size_t>(*owner)];
        } else {
            ++other;
        }
    }
    std::string blasts = std::to_string(run.world.blasts.size());
    sep = ": ";
    for (const auto& [index, n] : by_ability) {
        blasts += sep + Abilities()[index].name + " " + std::to_string(n);
        sep = ", ";
    }
    if (other > 0) {
        blasts += sep + "other " + std::to_string(other);
    }
    out += Row("blasts", blasts);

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
