// KorvaStoryWords.cpp - a Korva session in words and marks: the summary's
// rows and its JSON members, the report's words, figures, colours, marks
// and table of uses.
//
// Index
//   Summary       the abilities used and refused, korva, blasts by ability,
//                 the squad; the figures every session has after them
//   Summary JSON  the same, as members
//   The report    its words, chips, the abilities' colours, legend, marks
//                 and table
//   Chaos         the plug-in's boundary values

#include "korva/KorvaBoundaries.h"
#include "korva/KorvaStory.h"

#include "engine/NumberText.h"
#include "session/ReportHtml.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"
#include "world/KeyNames.h"

namespace sim {

namespace {

// With its sign, unless it is 0: "+12", "-40".
std::string Signed(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

//-----------------------------------------------------------------------------
// Summary
//-----------------------------------------------------------------------------

// The uses that did their work, by ability in key order, with the variants
// worth a count; then the refusals, by outcome.
std::string AbilitiesUsed(const KorvaTotals& t) {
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

std::string KorvaMoved(const KorvaTotals& t) {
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
std::string BlastsBy(const KorvaTotals& t, const BlastTally& tally, std::uint64_t made) {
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

std::vector<std::pair<std::string, std::string>>
KorvaStory::SummaryRows(const RunResult& run) const {
    const SessionTotals& s = run.log.totals();
    const KorvaTotals& t = totals_;
    return {{"abilities used", AbilitiesUsed(t)},
            {"korva", KorvaMoved(t)},
            {"blasts", BlastsBy(t, run.log.blasts(), run.world.made.blasts)},
            {"squad", std::to_string(t.squad_summoned) + " summoned, " +
                          std::to_string(t.squad_dismissed) + " dismissed; " +
                          std::to_string(t.squad_end) + " at the end, " +
                          std::to_string(t.squad_most) + " at most"},
            {"wanted level", WantedLevelText(s)},
            {"jumps", JumpsText(s)},
            {"passives", PassivesText(s) + ", " + std::to_string(t.boosted_anims) +
                             " animations at double rate"}};
}

//-----------------------------------------------------------------------------
// Summary JSON
//-----------------------------------------------------------------------------

// uses (uses that did their work), uses_by_ability (every ability, by name,
// in key order), refusals, refusals_by_reason (in the order each outcome
// first refused a use), blasts, blasts_by_ability (the abilities that set
// off any, then "other": those no use set off), korva {start, end, spent,
// regained, moved_by_scenario, max_end}, squad {summoned, dismissed, end,
// most}, wanted {end, most}, jumps {total, boosted}, passives {fires,
// invincible_sets, cars_protected, boosted_anims}.
void KorvaStory::SummaryMembers(const RunResult& run, nlohmann::ordered_json& s) const {
    using json = nlohmann::ordered_json;
    const SessionTotals& all = run.log.totals();
    const KorvaTotals& t = totals_;
    json uses_by = json::object();
    json blasts_by = json::object();
    for (std::size_t i = 0; i < kAbilityCount; ++i) {
        uses_by[Abilities()[i].name] = t.by_ability[i].done();
        if (t.by_ability[i].blasts > 0) {
            blasts_by[Abilities()[i].name] = t.by_ability[i].blasts;
        }
    }
    if (run.log.blasts().other > 0) {
        blasts_by["other"] = run.log.blasts().other;
    }
    json refusals_by = json::object();
    for (UseOutcome outcome : t.refusals_seen) {
        refusals_by[OutcomeWord(outcome)] = t.all_uses.refused_as(outcome);
    }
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
    s["wanted"] = {{"end", all.wanted_end}, {"most", all.wanted_most}};
    s["jumps"] = {{"total", all.jumps}, {"boosted", all.jumps_boosted}};
    s["passives"] = {{"fires", all.fires},
                     {"invincible_sets", all.invincible_sets},
                     {"cars_protected", all.cars_protected},
                     {"boosted_anims", t.boosted_anims}};
}

//-----------------------------------------------------------------------------
// The report
//-----------------------------------------------------------------------------

ReportWords KorvaStory::Words() const {
    ReportWords w;
    w.title = "Korva report";
    w.heading = "Korva session";
    w.armour_chart = "Korva (the armour) over game time";
    w.armour_chart_id = "korva";
    w.armour_line = "korva";
    w.member = "squad member";
    w.shot = "rocket";
    w.footer = "Korva";
    return w;
}

std::vector<std::pair<std::string, std::string>> KorvaStory::Chips(const RunResult& run) const {
    const SessionTotals& s = run.log.totals();
    const KorvaTotals& t = totals_;
    const std::uint64_t used = t.all_uses.done();
    const std::uint64_t refused = t.all_uses.refused();
    return {{"abilities used",
             std::to_string(used) + (refused ? " (+" + std::to_string(refused) + " refused)" : "")},
            {"korva spent / regained",
             std::to_string(t.korva_spent) + " / " + std::to_string(t.korva_regained)},
            {"blasts", std::to_string(run.world.blasts.size())},
            {"squad at most", std::to_string(t.squad_most)},
            {"wanted level at most", std::to_string(s.wanted_most)},
            {"jumps boosted", std::to_string(s.jumps_boosted) + " of " + std::to_string(s.jumps)},
            {"game time", Fixed(s.end_ms / 1000.0, 1) + " s"}};
}

const char* KorvaStory::DoerColour(Doer doer) const {
    std::optional<Ability> a = AbilityOf(doer);
    return a ? InfoOf(*a).colour : "#000000";
}

std::string KorvaStory::DoerName(Doer doer) const {
    std::optional<Ability> a = AbilityOf(doer);
    return a ? InfoOf(*a).name : "";
}

// Each ability's colour and key.
std::vector<LegendItem> KorvaStory::Legend() const {
    std::vector<LegendItem> items;
    for (const AbilityInfo& info : Abilities()) {
        items.push_back({info.colour, std::string(info.name) + " (" + KeyName(info.key) + ")"});
    }
    return items;
}

// Each use in its ability's colour, under its key's number.
std::vector<UseMark> KorvaStory::UseMarks() const {
    std::vector<UseMark> marks;
    marks.reserve(uses_.size());
    for (const AbilityUse& u : uses_) {
        const AbilityInfo& info = InfoOf(u.ability);
        UseMark m;
        m.start_ms = u.start_ms;
        m.end_ms = u.end_ms;
        m.colour = info.colour;
        m.label = KeyName(info.key).substr(6);
        m.title =
            Fixed(u.start_ms / 1000.0, 2) + " s: " + info.name +
            (u.variant == UseVariant::None ? "" : ", " + std::string(VariantWord(u.variant))) +
            (u.Refused() ? " (" + std::string(OutcomeWord(u.outcome)) + ")" : "");
        m.dashed = u.Refused();
        marks.push_back(std::move(m));
    }
    return marks;
}

// One row a use: when, which, how it went, what it spent and set off.
std::string KorvaStory::UsesTableHtml() const {
    std::string html =
        "<h2 style=\"font-size:16px\">Ability uses</h2><table><tr><th>time</th><th>key</th>"
        "<th>ability</th><th>variant</th><th>outcome</th><th>korva</th><th>blasts</th>"
        "<th>held for</th></tr>\n";
    for (const AbilityUse& u : uses_) {
        const AbilityInfo& info = InfoOf(u.ability);
        html += "<tr><td>" + Fixed(u.start_ms / 1000.0, 3) + " s</td><td>" + KeyName(info.key) +
                "</td><td><i style=\"display:inline-block;"
                "width:10px;height:10px;border-radius:5px;background:" +
                info.colour + "\"></i> " + info.name + "</td><td>" +
                HtmlEscaped(VariantWord(u.variant)) + "</td><td>" +
                HtmlEscaped(u.Refused() ? OutcomeWord(u.outcome)
                            : u.ran_out ? "ran out of korva"
                                        : "done") +
                "</td><td>" +
                (u.spent ? std::to_string(u.spent) + " (" + std::to_string(u.korva_before) +
                               " &rarr; " + std::to_string(u.korva_after) + ")"
                         : "0") +
                "</td><td>" + std::to_string(u.blasts) + "</td><td>" +
                Fixed((u.end_ms > u.start_ms ? u.end_ms - u.start_ms : 0) / 1000.0, 2) +
                " s</td></tr>\n";
    }
    html += "</table>\n";
    return html;
}

//-----------------------------------------------------------------------------
// Chaos
//-----------------------------------------------------------------------------

const ChaosValues& KorvaStory::ChaosBoundaries() const {
    return KorvaBoundaries();
}

} // namespace sim
