#include "session/SummaryJson.h"

#include "session/Scenario.h"
#include "session/SessionRun.h"

#include <nlohmann/json.hpp>

namespace sim {

namespace {

using json = nlohmann::ordered_json;

// One member a line at the top, each group of figures on its own line: a
// line-by-line comparison of two builds' summaries skips only the wall
// time's.
std::string MemberLines(const json& s) {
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

} // namespace

// A plug-in the host knows nothing of: what it showed and set off, and the
// figures every session has.
void SessionStory::SummaryMembers(const RunResult& run, json& s) const {
    const SessionTotals& t = run.log.totals();
    s["texts"] = t.texts;
    s["blasts"] = run.world.made.blasts;
    s["wanted"] = {{"end", t.wanted_end}, {"most", t.wanted_most}};
    s["jumps"] = {{"total", t.jumps}, {"boosted", t.jumps_boosted}};
    s["passives"] = {{"fires", t.fires},
                     {"invincible_sets", t.invincible_sets},
                     {"cars_protected", t.cars_protected}};
}

std::string SummaryJson(const Scenario& scenario, const RunResult& run) {
    const SessionTotals& t = run.log.totals();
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
    run.log.story().SummaryMembers(run, s);
    s["wall_time_s"] = run.wall_s;
    return MemberLines(s);
}

} // namespace sim
