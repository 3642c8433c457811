#include "session/SummaryJson.h"

#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "world/AbilityCatalogue.h"

#include <nlohmann/json.hpp>

namespace sim {

std::string SummaryJson(const Scenario& scenario, const RunResult& run) {
    using json = nlohmann::ordered_json;
    const SessionLog& log = run.log;
    const SessionTotals& t = log.totals();

    json uses_by = json::object();
    for (const AbilityInfo& info : Abilities()) {
        uses_by[info.name] = 0;
    }
    json refusals_by = json::object();
    std::uint64_t uses = 0;
    std::uint64_t refusals = 0;
    for (const AbilityUse& u : log.uses()) {
        if (u.Refused()) {
            ++refusals;
            refusals_by[u.outcome] = refusals_by.value(u.outcome, 0) + 1;
            continue;
        }
        ++uses;
        uses_by[InfoOf(u.ability).name] = uses_by[InfoOf(u.ability).name].get<int>() + 1;
    }

    // The abilities in key order, then the blasts no use set off.
    std::array<std::uint64_t, kAbilityCount> by_ability{};
    std::uint64_t other = 0;
    for (const auto& owner : log.blast_owner()) {
        if (owner) {
            ++by_ability[static_cast<std::size_t>(*owner)];
        } else {
            ++other;
        }
    }
    json blasts_by = json::object();
    for (std::size_t i = 0; i < kAbilityCount; ++i) {
        if (by_ability[i] > 0) {
            blasts_by[Abilities()[i].name] = by_ability[i];
        }
    }
    if (other > 0) {
        blasts_by["other"] = other;
    }

    json s = json::object();
    s["format"] = "korva-summary";
    s["version"] = 1;
    s["scenario"] = scenario.name;
    s["seed"] = run.seed;
    s["frame_ms"] = run.frame_ms;
    s["frames"] = t.frames;
    s["end_ms"] = t.end_ms;
    s["calls"] = run.calls;
    s["ok"] = run.ok;
    s["fault"] = run.fault;
    s["uses"] = uses;
    s["uses_by_ability"] = uses_by;
    s["refusals"] = refusals;
    s["refusals_by_reason"] = refusals_by;
    s["blasts"] = run.world.blasts.size();
    s["blasts_by_ability"] = blasts_by;
    s["korva"] = {{"start", t.korva_start},
                  {"end", t.korva_end},
                  {"spent", t.korva_spent},
                  {"regained", t.korva_regained},
                  {"moved_by_scenario", t.korva_moved_by_scenario},
                  {"max_end", t.max_armour_end}};
    s["squad"] = {{"summoned", t.squad_summoned},
                  {"dismissed", t.squad_dismissed},
                  {"end", t.squad_end},
                  {"most", t.squad_most}};
    s["wanted"] = {{"end", t.wanted_end}, {"most", t.wanted_most}};
    s["jumps"] = {{"total", t.jumps}, {"boosted", t.jumps_boosted}};
    s["passives"] = {{"fires", t.fires},
                     {"invincible_sets", t.invincible_sets},
                     {"cars_protected", t.cars_protected},
                     {"boosted_anims", t.boosted_anims}};
    s["wall_time_s"] = run.wall_s;

    // One member a line at the top, each group of figures on its own line:
    // a line-by-line comparison of two builds' summaries skips only the
    // wall time's.
    std::string out = "{\n";
    bool first = true;
    for (auto it = s.begin(); it != s.end(); ++it) {
        out += first ? "  " : ",\n  ";
        first = false;
        // A text that is not UTF-8 (a fault may quote the plug-in's bytes)
        // is written with replacement characters rather than refused.
        out += json(it.key()).dump() + ": " +
               it.value().dump(-1, ' ', false, json::error_handler_t::replace);
    }
    out += "\n}\n";
    return out;
}

} // namespace sim
