#include "session/SummaryJson.h"

#include "korva/AbilityCatalogue.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <nlohmann/json.hpp>

namespace sim {

std::string SummaryJson(const Scenario& scenario, const RunResult& run) {
    using json = nlohmann::ordered_json;
    const SessionLog& log = run.log;
    const SessionTotals& t = log.totals();

    // Every ability in key order; the refusals in the order each outcome
    // first refused a use; the blasts of the abilities that set off any,
    // then those no use set off.
    json uses_by = json::object();
    json blasts_by = json::object();
    for (std::size_t i = 0; i < kAbilityCount; ++i) {
        uses_by[Abilities()[i].name] = t.by_ability[i].done();
        if (t.by_ability[i].blasts > 0) {
            blasts_by[Abilities()[i].name] = t.by_ability[i].blasts;
        }
    }
    if (log.blasts().other > 0) {
        blasts_by["other"] = log.blasts().other;
    }
    json refusals_by = json::object();
    for (UseOutcome outcome : t.refusals_seen) {
        refusals_by[OutcomeWord(outcome)] = t.all_uses.refused_as(outcome);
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
    s["uses"] = t.all_uses.done();
    s["uses_by_ability"] = uses_by;
    s["refusals"] = t.all_uses.refused();
    s["refusals_by_reason"] = refusals_by;
    s["blasts"] = run.world.made.blasts;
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
