// The session log tells what happened as a player would have it: which
// ability ran (by its key, whatever it cost), from when to when, what it
// spent and set off, and what the scenario did on its own; the summary adds
// up and the report draws it to scale.
//
// Index
//   Playing a scenario written out here
//   Every ability, told by its key (with the tests' own prices and kinds)
//   Accounts that once came out wrong
//   Uses against the trace: from the dispatch's query to the last one

#include "support/HostFixture.h"
#include "support/KorvaRun.h"

#include "session/ReportHtml.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"
#include "world/KeyNames.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// Playing a scenario written out here
//-----------------------------------------------------------------------------

struct Played {
    sim::RunResult run;
    std::string timeline;
    std::string summary;
    std::string report;
    std::vector<Call> calls; // the trace's key queries, frame starts and blasts
};

Played Play(const std::string& scenario_json, bool read_trace = false) {
    sim::ScenarioRead read = sim::ParseScenario(scenario_json, "test.json");
    EXPECT_TRUE(read.scenario) << read.error.Text();
    Played p;
    if (!read.scenario) {
        return p;
    }
    std::string pattern = (fs::temp_directory_path() / "korva-log-XXXXXX").string();
    fs::path dir = ::mkdtemp(pattern.data());
    sim::RunOptions options = KorvaRunOptions();
    if (read_trace) {
        options.trace_path = (dir / "trace.jsonl").string();
    }
    p.run = sim::RunSession(*read.scenario, options);
    EXPECT_TRUE(p.run.ok) << p.run.fault;
    p.timeline = sim::TimelineText(*read.scenario, p.run);
    p.summary = sim::SummaryText(*read.scenario, p.run);
    p.report = sim::ReportHtml(*read.scenario, p.run, p.timeline + p.summary);
    std::ifstream in(dir / "trace.jsonl");
    for (std::string line; read_trace && std::getline(in, line);) {
        for (const char* fn : {"\"GetKeyState\"", "\"GetPlayerId\"", "\"AddExplosion\""}) {
            if (line.find(fn) != std::string::npos) {
                p.calls.push_back(*ParseCall(line));
            }
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return p;
}

// A scenario of a few events, with the fire put out quickly so the frame
// loop polls the keys from about 10.6 s.
std::string Scenario(const std::string& world, const std::string& events,
                     std::uint64_t duration_ms = 20000) {
    return "{\"duration_ms\": " + std::to_string(duration_ms) +
           ", \"world\": {\"fire_burn_ms\": 500" + (world.empty() ? "" : ", " + world) +
           "}, \"events\": [" + events + "]}";
}

std::vector<const sim::AbilityUse*> UsesOf(const Played& p, sim::Ability a) {
    std::vector<const sim::AbilityUse*> out;
    for (const sim::AbilityUse& u : sim::AsKorva(p.run.log)->uses()) {
        if (u.ability == a) {
            out.push_back(&u);
        }
    }
    return out;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

//-----------------------------------------------------------------------------
// Every ability, told by its key
//-----------------------------------------------------------------------------

// The prices and kinds as the plug-in's own tests know them, kept apart from
// the host's catalogue so that a change on either side shows.
struct AbilityCase {
    const char* name;
    const char* key;
    sim::Ability ability;
    bool aimed;
    const char* world;  // added to the world block
    const char* press;  // the event that uses it
    std::uint32_t cost; // the whole spend of one use; for the ring and trail the price of a pass
    std::vector<std::int32_t> kinds;
};

const AbilityCase kAbilityCases[] = {
    {"ExplosionRing",
     "NUMPAD5",
     sim::Ability::ExplosionRing,
     false,
     "",
     R"({"at_ms": 11500, "do": "hold", "key": "NUMPAD5", "for_ms": 1200})",
     2,
     {2}},
    {"GroundSlam",
     "NUMPAD9",
     sim::Ability::GroundSlam,
     false,
     "",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD9"})",
     25,
     {3, 6}},
    {"GroundSlamAimed",
     "NUMPAD9",
     sim::Ability::GroundSlam,
     true,
     R"("aiming": true)",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD9"})",
     50,
     {3, 13}},
    {"ShockTrail",
     "NUMPAD8",
     sim::Ability::ShockTrail,
     false,
     "",
     R"({"at_ms": 11500, "do": "hold", "key": "NUMPAD8", "for_ms": 1000})",
     5,
     {1}},
    {"StunPunchBlast",
     "NUMPAD7",
     sim::Ability::StunPunchBlast,
     false,
     "",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD7"})",
     15,
     {0}},
    {"StunPunchBlastAimed",
     "NUMPAD7",
     sim::Ability::StunPunchBlast,
     true,
     R"("aiming": true)",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD7"})",
     30,
     {2}},
    {"BodyguardSquad",
     "NUMPAD6",
     sim::Ability::BodyguardSquad,
     false,
     "",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD6"})",
     30,
     {7}},
    {"HiddenRocketShove",
     "NUMPAD3",
     sim::Ability::HiddenRocketShove,
     false,
     "",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD3"})",
     20,
     {}},
    {"WantedLevelReduction",
     "NUMPAD2",
     sim::Ability::WantedLevelReduction,
     false,
     R"("wanted_level": 2)",
     R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD2"})",
     100,
     {}},
};

class AbilityByKeyTest : public ::testing::TestWithParam<AbilityCase> {};

TEST_P(AbilityByKeyTest, OneUseOfTheKeysAbilityWithItsPriceAndBlasts) {
    const AbilityCase& c = GetParam();
    Played p = Play(Scenario(std::string(R"("armour": 100, "max_armour": 100)") +
                                 (*c.world ? ", " : "") + c.world,
                             c.press));
    ASSERT_EQ(sim::AsKorva(p.run.log)->uses().size(), 1u) << p.timeline;
    const sim::AbilityUse& u = sim::AsKorva(p.run.log)->uses()[0];
    EXPECT_EQ(u.ability, c.ability);
    EXPECT_FALSE(u.Refused()) << sim::OutcomeWord(u.outcome);
    EXPECT_EQ(sim::KeyName(sim::InfoOf(u.ability).key), c.key);
    if (sim::InfoOf(u.ability).runs_while_held) {
        EXPECT_GT(u.spent, c.cost);
        EXPECT_EQ(u.spent % c.cost, 0u);
    } else {
        EXPECT_EQ(u.spent, c.cost);
    }
    if (sim::InfoOf(u.ability).aimed_cost != 0) {
        EXPECT_EQ(u.variant, c.aimed ? sim::UseVariant::Aimed : sim::UseVariant::Plain);
    }
    std::vector<std::int32_t> kinds;
    for (const auto& [kind, n] : u.blast_kinds) {
        kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(u.blasts, p.run.world.blasts.size());
    EXPECT_EQ(sim::AsKorva(p.run.log)->totals().korva_spent, u.spent);
    // The line that begins the use carries the key's name.
    EXPECT_TRUE(Has(p.timeline, std::string(c.key) + "   " + sim::InfoOf(c.ability).name))
        << p.timeline;
}

INSTANTIATE_TEST_SUITE_P(Abilities, AbilityByKeyTest, ::testing::ValuesIn(kAbilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLogTest, TwoAbilitiesOfOnePriceAreToldApartByTheirKeys) {
    // The aimed punch and a summon both cost 30, and both blasts of the
    // aimed punch and of the ring are of kind 2.
    Played p = Play(Scenario(R"("armour": 100, "max_armour": 100, "aiming": true)",
                             R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD7"},
                                {"at_ms": 13500, "do": "tap", "key": "NUMPAD6"},
                                {"at_ms": 15500, "do": "hold", "key": "NUMPAD5", "for_ms": 900})"));
    auto punches = UsesOf(p, sim::Ability::StunPunchBlast);
    auto summons = UsesOf(p, sim::Ability::BodyguardSquad);
    auto rings = UsesOf(p, sim::Ability::ExplosionRing);
    ASSERT_EQ(punches.size(), 1u) << p.timeline;
    ASSERT_EQ(summons.size(), 1u) << p.timeline;
    ASSERT_EQ(rings.size(), 1u) << p.timeline;
    EXPECT_EQ(punches[0]->spent, 30u);
    EXPECT_EQ(punches[0]->variant, sim::UseVariant::Aimed);
    EXPECT_EQ(summons[0]->spent, 30u);
    EXPECT_EQ(summons[0]->variant, sim::UseVariant::Summon);
    EXPECT_EQ(punches[0]->blast_kinds, (std::map<std::int32_t, std::uint32_t>{{2, 1}}));
    EXPECT_EQ(summons[0]->blast_kinds, (std::map<std::int32_t, std::uint32_t>{{7, 1}}));
    EXPECT_GT(rings[0]->blasts, 0u);
    EXPECT_EQ(rings[0]->blast_kinds.begin()->first, 2);
    EXPECT_TRUE(Has(p.summary, "3 uses: explosion ring 1, stun-punch blast 1 (1 aimed), "
                               "bodyguard squad 1\n"))
        << p.summary;
}

// Each use is counted once, when it closes: the summary, its JSON and the
// report read these totals, so a use the session ends in must be in them.
TEST(SessionLogTest, EachUseIsCountedOnceWhenItClosesTheLastAtTheSessionsEnd) {
    Played p = Play(Scenario(R"("armour": 1000, "max_armour": 1000, "aiming": true)",
                             R"({"at_ms": 11500, "do": "tap", "key": "NUMPAD7"},
                                {"at_ms": 13500, "do": "tap", "key": "NUMPAD9"},
                                {"at_ms": 15500, "do": "tap", "key": "NUMPAD2"},
                                {"at_ms": 17500, "do": "hold", "key": "NUMPAD5", "for_ms": 5000})"));
    const auto& uses = sim::AsKorva(p.run.log)->uses();
    ASSERT_EQ(uses.size(), 4u) << p.timeline;
    ASSERT_EQ(uses[3].ability, sim::Ability::ExplosionRing);
    EXPECT_EQ(uses[3].end_ms, p.run.log.totals().end_ms); // still held at the end

    const sim::KorvaTotals& t = sim::AsKorva(p.run.log)->totals();
    auto of = [&](sim::Ability a) -> const sim::UseTotals& {
        return t.by_ability[static_cast<std::size_t>(a)];
    };
    EXPECT_EQ(t.all_uses.uses, 4u);
    EXPECT_EQ(t.all_uses.done(), 3u);
    EXPECT_EQ(t.all_uses.refused_as(sim::UseOutcome::NotWanted), 1u);
    EXPECT_EQ(t.refusals_seen, std::vector<sim::UseOutcome>{sim::UseOutcome::NotWanted});
    EXPECT_EQ(of(sim::Ability::StunPunchBlast).done_as(sim::UseVariant::Aimed), 1u);
    EXPECT_EQ(of(sim::Ability::GroundSlam).done_as(sim::UseVariant::Aimed), 1u);
    EXPECT_EQ(of(sim::Ability::WantedLevelReduction).refused(), 1u);
    EXPECT_EQ(of(sim::Ability::ExplosionRing).done(), 1u);
    EXPECT_GT(uses[3].blasts, 0u);
    EXPECT_EQ(of(sim::Ability::ExplosionRing).blasts, uses[3].blasts);
    EXPECT_EQ(of(sim::Ability::ExplosionRing).korva_spent, uses[3].spent);
    EXPECT_EQ(t.all_uses.korva_spent, t.korva_spent); // none spent outside a use
    EXPECT_TRUE(Has(p.summary, "3 uses: explosion ring 1, ground slam 1 (1 aimed), stun-punch "
                               "blast 1 (1 aimed); 1 refusal (not wanted 1)\n"))
        << p.summary;
}

//-----------------------------------------------------------------------------
// Accounts that once came out wrong
//-----------------------------------------------------------------------------

TEST(SessionLogTest, ASummonAndAShoveAFrameApartAreOneUseEach) {
    // Keypad 3 goes down in the frame in which the summon's member appears;
    // the dispatch starts the shove as soon as the squad's key is up.
    Played p = Play(Scenario(R"("armour": 200, "max_armour": 200)",
                             R"({"at_ms": 28000, "do": "tap", "key": "NUMPAD6"},
                                {"at_ms": 28120, "do": "tap", "key": "NUMPAD3"})",
                             34000));
    auto summons = UsesOf(p, sim::Ability::BodyguardSquad);
    auto shoves = UsesOf(p, sim::Ability::HiddenRocketShove);
    ASSERT_EQ(summons.size(), 1u) << p.timeline;
    ASSERT_EQ(shoves.size(), 1u) << p.timeline;
    EXPECT_EQ(summons[0]->start_ms, 28017u); // the frame of the press
    EXPECT_EQ(summons[0]->spent, 30u);
    EXPECT_EQ(summons[0]->members_changed, 1);
    EXPECT_EQ(summons[0]->end_ms, 28149u);
    EXPECT_EQ(shoves[0]->start_ms, 28149u);
    EXPECT_EQ(shoves[0]->spent, 20u);
    EXPECT_TRUE(shoves[0]->fired);
    EXPECT_FALSE(Has(p.timeline, "never fired")) << p.timeline;
    EXPECT_TRUE(Has(p.timeline, "  28.149  NUMPAD6   bodyguard squad: a member joins (weapon "))
        << p.timeline;
    EXPECT_TRUE(Has(p.timeline, "  28.149  NUMPAD3   hidden rocket shove: 20 korva (170 -> 150)\n"))
        << p.timeline;
    EXPECT_TRUE(
        Has(p.summary, "  abilities used  2 uses: bodyguard squad 1, hidden rocket shove 1\n"))
        << p.summary;
    EXPECT_TRUE(Has(p.summary, "  squad           1 summoned, 0 dismissed;")) << p.summary;
}

TEST(SessionLogTest, TheScenariosWantedLevelIsNotTheAbilitysDoing) {
    // The scenario clears the level while the gesture plays, before the
    // ability reads it, and raises it again while the ability still holds
    // the script: the ability changed nothing.
    Played p = Play(Scenario(R"("armour": 100, "max_armour": 100, "wanted_level": 5)",
                             R"({"at_ms": 14100, "do": "tap", "key": "NUMPAD2"},
                                {"at_ms": 14200, "do": "wanted", "level": 0},
                                {"at_ms": 14900, "do": "wanted", "level": 2})"));
    auto uses = UsesOf(p, sim::Ability::WantedLevelReduction);
    ASSERT_EQ(uses.size(), 1u) << p.timeline;
    EXPECT_EQ(uses[0]->spent, 100u);
    EXPECT_EQ(uses[0]->wanted_before, 5);
    EXPECT_EQ(uses[0]->wanted_after, -1);
    EXPECT_LT(14900u, uses[0]->end_ms); // the raise came while it held the script
    EXPECT_FALSE(Has(p.timeline, "wanted level 5 -> 0")) << p.timeline;
    EXPECT_FALSE(Has(p.timeline, "wanted level 0 -> 2")) << p.timeline;
    EXPECT_TRUE(Has(p.timeline, "scenario  the wanted level becomes 0\n")) << p.timeline;
    EXPECT_TRUE(Has(p.timeline, "wanted-level reduction over after ")) << p.timeline;
    EXPECT_TRUE(Has(p.timeline, ": no longer wanted by then, nothing to reduce\n")) << p.timeline;
    // The chart still draws every change, the scenario's too.
    std::vector<std::int64_t> levels;
    for (const sim::TimeValue& v : p.run.log.wanted()) {
        levels.push_back(v.value);
    }
    EXPECT_EQ(levels, (std::vector<std::int64_t>{5, 0, 2}));

    // And a reduction that does its work is told as the ability's.
    Played done = Play(Scenario(R"("armour": 100, "max_armour": 100, "wanted_level": 5)",
                                R"({"at_ms": 14100, "do": "tap", "key": "NUMPAD2"})"));
    ASSERT_EQ(UsesOf(done, sim::Ability::WantedLevelReduction).size(), 1u);
    EXPECT_EQ(UsesOf(done, sim::Ability::WantedLevelReduction)[0]->wanted_after, 4);
    EXPECT_TRUE(Has(done.timeline, "NUMPAD2   wanted-level reduction: wanted level 5 -> 4\n"))
        << done.timeline;
}

TEST(SessionLogTest, KorvaAddsUpWhenTheScenarioLowersIt) {
    Played p = Play(Scenario(R"("armour": 100, "max_armour": 100)",
                             R"({"at_ms": 12000, "do": "armour", "value": 40},
                                {"at_ms": 13000, "do": "tap", "key": "NUMPAD9"},
                                {"at_ms": 15000, "do": "armour", "value": 90},
                                {"at_ms": 16000, "do": "armour", "value": 10})"));
    const sim::KorvaTotals& t = sim::AsKorva(p.run.log)->totals();
    EXPECT_EQ(t.korva_spent, 25u);
    EXPECT_EQ(t.korva_scenario_moves, 3u);
    EXPECT_LT(t.korva_moved_by_scenario, 0);
    EXPECT_EQ(static_cast<std::int64_t>(t.korva_start) - static_cast<std::int64_t>(t.korva_spent) +
                  static_cast<std::int64_t>(t.korva_regained) + t.korva_moved_by_scenario,
              static_cast<std::int64_t>(t.korva_end));
    EXPECT_TRUE(Has(p.summary, "; the scenario itself moved it by " +
                                   std::to_string(t.korva_moved_by_scenario) + "\n"))
        << p.summary;
}

// The x of a game time on a chart of the report: the plot runs from 50 to
// 634 over the session (ReportHtml.cpp).
double ChartX(std::uint64_t t_ms, std::uint64_t end_ms) {
    return 50.0 + static_cast<double>(t_ms) / static_cast<double>(end_ms) * 584.0;
}

TEST(SessionLogTest, ARingLetGoBeforeAnArrestIsOverWhenItReturns) {
    Played p = Play(Scenario(R"("armour": 100, "max_armour": 100)",
                             R"({"at_ms": 22000, "do": "press", "key": "NUMPAD5"},
                                {"at_ms": 23000, "do": "release", "key": "NUMPAD5"},
                                {"at_ms": 23100, "do": "arrest"},
                                {"at_ms": 24500, "do": "respawn"})",
                             30000));
    auto rings = UsesOf(p, sim::Ability::ExplosionRing);
    ASSERT_EQ(rings.size(), 1u) << p.timeline;
    // Let go at 23.001, the hands come down for 250 ms: back at 23.265, while
    // the player is being arrested (from 23.100); the frame loop does not
    // run its boosts again until after the respawn and the fire.
    EXPECT_EQ(rings[0]->start_ms, 22011u);
    EXPECT_EQ(rings[0]->end_ms, 23265u);
    EXPECT_TRUE(Has(p.timeline, "  23.265  NUMPAD5   explosion ring over after 1.25 s: "))
        << p.timeline;

    // Its band on the report's charts ends there, not with the arrest.
    std::regex band("<g class=\"use\"><rect x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"([0-9.]+)\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(p.report, m, band));
    double right = std::stod(m[1]) + std::stod(m[2]);
    std::uint64_t end = p.run.log.totals().end_ms;
    EXPECT_NEAR(right, ChartX(23265, end), 0.15);
    EXPECT_LT(right, ChartX(24519, end) - 20.0); // the respawn
}

TEST(SessionLogTest, AWantedLevelOfAHundredGetsAReadableScale) {
    Played p = Play(Scenario(R"("wanted_level": 100)", "", 12000));
    std::size_t from = p.report.find("<svg id=\"wanted\"");
    ASSERT_NE(from, std::string::npos);
    std::string chart = p.report.substr(from, p.report.find("</svg>", from) - from);
    std::regex label("<text x=\"44.0\" y=\"([0-9.]+)\" text-anchor=\"end\">([0-9]+)</text>");
    std::vector<double> ys;
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(chart.begin(), chart.end(), label);
         it != std::sregex_iterator(); ++it) {
        ys.push_back(std::stod((*it)[1]));
        values.push_back((*it)[2]);
    }
    ASSERT_GE(ys.size(), 3u);
    EXPECT_LE(ys.size(), 11u);
    EXPECT_EQ(values.front(), "0");
    EXPECT_EQ(values.back(), "100");
    for (std::size_t i = 1; i < ys.size(); ++i) {
        EXPECT_GE(ys[i - 1] - ys[i], 14.0) << "labels overlap at " << values[i];
    }

    // An ordinary session keeps a line a star.
    Played plain = Play(Scenario(R"("wanted_level": 2)", "", 12000));
    from = plain.report.find("<svg id=\"wanted\"");
    chart = plain.report.substr(from, plain.report.find("</svg>", from) - from);
    std::size_t lines = 0;
    for (auto it = std::sregex_iterator(chart.begin(), chart.end(), label);
         it != std::sregex_iterator(); ++it) {
        ++lines;
    }
    EXPECT_EQ(lines, 7u); // 0 to 6
}

//-----------------------------------------------------------------------------
// Uses against the trace
//-----------------------------------------------------------------------------

bool FoundDown(const Call& c) {
    return c.fn == "GetKeyState" && (static_cast<std::int32_t>(c.ret) & 0xFF00) == 0xFF00;
}

TEST(SessionLogTest, EveryUseRunsFromTheDispatchsQueryToItsLastOwnAndOwnsItsBlasts) {
    std::ifstream in(fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Played p = Play(text, true);
    const auto& uses = sim::AsKorva(p.run.log)->uses();
    ASSERT_GT(uses.size(), 10u);
    std::size_t at = 0;
    for (const sim::AbilityUse& u : uses) {
        const int key = sim::InfoOf(u.ability).key;
        SCOPED_TRACE(std::to_string(u.start_ms) + " " + sim::InfoOf(u.ability).name);
        // It begins where the dispatch finds its key down ...
        auto own = [&](const Call& c) { return c.fn == "GetKeyState" && c.args[0] == key; };
        while (at < p.calls.size() && !(own(p.calls[at]) && FoundDown(p.calls[at]))) {
            ++at;
        }
        ASSERT_LT(at, p.calls.size());
        EXPECT_EQ(p.calls[at].t, u.start_ms);
        // ... and holds the script until the frame loop or another key's
        // query comes: its last call is a query of its own key, finding it up.
        std::size_t last = at;
        std::size_t explosions = 0;
        for (++at; at < p.calls.size(); ++at) {
            const Call& c = p.calls[at];
            if (c.fn == "GetPlayerId" || (c.fn == "GetKeyState" && !own(c))) {
                break;
            }
            explosions += c.fn == "AddExplosion";
            if (own(c)) {
                last = at;
            }
        }
        EXPECT_EQ(p.calls[last].t, u.end_ms);
        EXPECT_FALSE(FoundDown(p.calls[last]));
        EXPECT_EQ(explosions, u.blasts);
    }
}

// A ring held down at 1 ms frames makes five blasts a frame and spends in
// every one: the session keeps what its report needs in bounded form. The
// world keeps its newest blasts, the counts are exact, the map draws a
// sample of them and says so, and the korva chart gives way point by point.
TEST(SessionLogTest, ALongHoldIsCountedExactlyAndKeptInBoundedForm) {
    Played p = Play(R"({"frame_ms": 1, "duration_ms": 25000,
      "world": {"armour": 1000000, "max_armour": 1000000,
                "anim_duration_ms": {"PED/HANDSUP": 60000}},
      "events": [{"at_ms": 10000, "do": "hold", "key": "NUMPAD5", "for_ms": 14000}]})");
    const sim::World& w = p.run.world;
    const std::uint64_t made = w.made.blasts;
    ASSERT_GT(made, 2 * sim::kRecentBlasts);
    EXPECT_EQ(w.blasts.size(), made);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(w.blasts.begin(), w.blasts.end())),
              sim::kRecentBlasts);
    EXPECT_EQ(w.blasts.back().kind, 2);

    const sim::BlastTally& tally = p.run.log.blasts();
    EXPECT_EQ(tally.total, made);
    const std::uint64_t ring =
        sim::AsKorva(p.run.log)
            ->totals()
            .by_ability[static_cast<std::size_t>(sim::Ability::ExplosionRing)]
            .blasts;
    EXPECT_EQ(ring + tally.other, made);
    ASSERT_EQ(sim::AsKorva(p.run.log)->uses().size(), 1u);
    EXPECT_EQ(sim::AsKorva(p.run.log)->uses()[0].blasts, ring);
    EXPECT_NE(p.summary.find("  blasts          " + std::to_string(made) + ": explosion ring " +
                             std::to_string(ring) + "\n"),
              std::string::npos)
        << p.summary;

    // The map: a sample of the blasts, every one of them inside it.
    ASSERT_EQ(tally.sample.size(), sim::BlastTally::kMapBlasts);
    std::size_t circles = 0;
    for (std::size_t at = 0;
         (at = p.report.find("<circle class=\"blast\"", at)) != std::string::npos; ++at) {
        ++circles;
    }
    EXPECT_EQ(circles, sim::BlastTally::kMapBlasts);
    EXPECT_NE(p.report.find(std::to_string(sim::BlastTally::kMapBlasts) + " of " +
                            std::to_string(made) + " blasts shown"),
              std::string::npos);
    EXPECT_LT(p.report.size(), std::size_t{2} << 20);

    // The korva chart: bounded, from the start to the end as it was.
    const auto& korva = p.run.log.armour();
    EXPECT_LE(korva.size(), sim::SessionLog::kMaxSeriesPoints);
    EXPECT_GT(korva.size(), sim::SessionLog::kMaxSeriesPoints / 2);
    EXPECT_EQ(korva.front().t_ms, 0u);
    EXPECT_EQ(korva.front().value, 1000000);
    EXPECT_EQ(korva.back().value, static_cast<std::int64_t>(w.player_char().armour));
    EXPECT_TRUE(std::is_sorted(korva.begin(), korva.end(),
                               [](const auto& a, const auto& b) { return a.t_ms < b.t_ms; }));
}

} // namespace
} // namespace korva_test
