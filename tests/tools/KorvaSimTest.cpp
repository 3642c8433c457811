// korva-sim: the default session's timeline and summary, every example
// scenario, bad input at the command line, reproducible traces, and chaos.
//
// Index
//   The default session      its timeline and summary as printed
//   Every example scenario   each runs, adds up and shows what it is for
//   Bad input at the command line
//                            exit status 2, the line named, nothing written;
//                            then the options, whole outputs, the trace header
//   The summary for programs --summary-json: the figures, the calls as the
//                            trace counts them
//   Chaos                    seeds, reproducible traces, the answers drawn

#include "support/HostFixture.h"
#include "support/KorvaRun.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include "korva/KorvaBoundaries.h"
#include "natives/ChaosAnswers.h"
#include "session/ChaosRun.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"

#include "korva_version.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

// The calls in a trace file: its lines after the header.
std::uint64_t TraceCalls(const fs::path& p) {
    // Calls are counted by newline rather than by parsing, so every call must end in one: a file
    // of eight newlines is the header and seven calls. The check on lines is there for the
    // subtraction, which is unsigned and needs at least the header line to be present.
    std::string text = ReadFile(p);
    auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GT(lines, 0u) << p;
    return lines - 1;
}

//-----------------------------------------------------------------------------
// The default session
//-----------------------------------------------------------------------------

class DefaultSessionTest : public ::testing::Test {
  protected:
    // GoogleTest calls this once, before the first test of the suite. One run of the program
    // serves all the tests here, which is enough because they only read its captured status and
    // output; a test that changed the result would disturb those after it.
    static void SetUpTestSuite() {
        // From a directory that has nothing to do with the tree: the program
        // finds its module and the default session by itself.
        TempDir elsewhere;
        // The result is kept on the heap because it has to outlive this function, while the
        // directory the program ran in is gone as soon as the function returns. What the tests
        // look at is the captured text, not files.
        run_ = new ToolRun(RunTool("run", elsewhere.path()));
    }
    // Runs once after the last test of the suite. The pointer is cleared as well as freed, so that
    // a repeated run of the suite starts from the same state as the first.
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    // Dereferences without a check: it may only be called from a test body, between the suite's
    // set-up and its tear-down.
    static const ToolRun& run() { return *run_; }
    static ToolRun* run_;
};
// A static data member that is not inline needs this one definition outside the class. It starts
// as null and is filled by SetUpTestSuite.
ToolRun* DefaultSessionTest::run_ = nullptr;

// The empty stderr matters as much as the status: a warning on a normal run would fail here. The
// 73.0 s are whole frames, 2213 of 33 ms, which make 73029 ms and are printed to one decimal.
TEST_F(DefaultSessionTest, PlaysFromAnyDirectoryWithoutArguments) {
    EXPECT_EQ(run().status, 0) << run().err;
    EXPECT_EQ(run().err, "");
    EXPECT_NE(run().out.find("Korva session \"default\" ("), std::string::npos);
    EXPECT_NE(run().out.find("seed 1, frames of 33 ms, 73.0 s of game time"), std::string::npos);
}

// The times are exact because the session moves in frames of 33 ms and its seed is fixed: 5.016 is
// frame 152 and 10.032 is frame 304. The figures must agree with each other too: the ring's 26
// passes at 2 korva each make the 52 spent, from 100 to 48. A change to the pacing, the costs or
// the order of random draws shows up here first.
TEST_F(DefaultSessionTest, TheTimelineShowsWhatThePlayerSawAndWhatHappened) {
    // One snippet per kind of line: texts, the passives, each ability with
    // its key, cost and effects, jumps, the meter.
    for (const char* line : {
             "   5.016  text      \"Welcome to KORVAFUL MODE MOD by Dornel.\" for 4.0 s\n",
             "  10.032  fire      the character is set on fire\n",
             "  13.035  fire      the fire is out\n",
             "  13.035  player    the player is made invincible\n",
             "  13.035  anims     226 animations run at double rate\n",
             "  14.025  scenario  NUMPAD9 down (held 100 ms)\n",
             "  14.025  NUMPAD9   ground slam, plain: 25 korva (100 -> 75)\n",
             "  14.817  NUMPAD9   ground slam: 2 blasts: the main one (kind 6) and 1 small (kind "
             "3)\n",
             "  14.850  korva     [################....] 80 of 100\n",
             "  16.500  NUMPAD9   ground slam, aimed: 50 korva (81 -> 31)\n",
             "  17.160  NUMPAD9   ground slam: 10 blasts: the main one (kind 13) and 9 small "
             "(kind 3)\n",
             "  19.635  NUMPAD5   explosion ring: hands up\n",
             "  20.856  NUMPAD5   explosion ring: 5 blasts a frame\n",
             "  21.285  NUMPAD5   explosion ring over after 1.78 s: 76 blasts in 26 passes, 52 "
             "korva (100 -> 48)\n",
             "  25.740  NUMPAD8   shock trail: 5 korva (62 -> 57); first blast at the character's "
             "feet\n",
             "  28.710  NUMPAD7   stun-punch blast, aimed: 30 korva (100 -> 70)\n",
             "  33.528  NUMPAD2   wanted-level reduction: 100 korva (100 -> 0)\n",
             "  33.792  NUMPAD2   wanted-level reduction: wanted level 3 -> 2\n",
             "  36.003  text      \"You do not have enough korva!\" for 1.0 s\n",
             "  36.003  NUMPAD2   wanted-level reduction: not enough korva (6 of 100)\n",
             "  37.653  NUMPAD6   bodyguard squad: a member joins (weapon 12); squad of 1\n",
             "  41.514  NUMPAD3   hidden rocket shove: 20 korva (100 -> 80)\n",
             "  42.504  NUMPAD3   hidden rocket shove: the shooter fires a rocket, heading 0 "
             "degrees\n",
             "  47.883  jump      running jump lands after 2.87 s: boosted, up at 13.9 m/s, peak "
             "10.2 m (0.8 m unboosted)\n",
             "  54.054  NUMPAD6   bodyguard squad: 3 members dismissed; squad of 0\n",
             "  55.506  car       the car is made proof against damage and burst tyres\n",
             "  58.014  car       the car is handed back to the game\n",
             "  63.294  fire      the character is set on fire\n",
             "  68.013  text      \"You do not need use that at this moment!\" for 1.0 s\n",
             "  70.191  player    the player is made invincible\n",
         }) {
        // Each snippet is searched for on its own in the whole output, so this loop does not check
        // their order; the next test covers the order of times. The expectation does not stop the
        // loop, so one failing run lists every missing line.
        EXPECT_NE(run().out.find(line), std::string::npos) << "missing: " << line;
    }
}

// Reads the printed timeline back line by line up to the summary. Only lines that start with a
// number and a tag count as timeline entries.
TEST_F(DefaultSessionTest, TheTimelineRunsInGameTimeAndTheMeterAtAReadableRate) {
    std::istringstream in(run().out);
    std::string line;
    // Both starting values lie before any printed time, so the first entry and the first meter
    // line pass their comparisons without a special case.
    double last_t = -1.0;
    double last_meter = -100.0;
    int lines = 0;
    while (std::getline(in, line) && line != "Summary") {
        double t = 0;
        char tag[16] = {};
        // The title and blank lines do not begin with a number, so they yield fewer than two
        // fields and are skipped. The width of 15 leaves room for the terminating null in the
        // 16-byte tag and has to change together with it.
        if (std::sscanf(line.c_str(), "%lf %15s", &t, tag) != 2) {
            continue;
        }
        ++lines;
        // Equal times are allowed, since several things can happen in one frame: at 13.035 the
        // fire goes out, the player is made invincible and the animations speed up.
        EXPECT_GE(t, last_t) << line;
        last_t = t;
        if (std::string(tag) == "korva") {
            // Meter lines must be at least 5 seconds apart. The times are decimals read into
            // doubles, so a true gap of 5 seconds may come out a hair below 5.0; the small
            // allowance keeps that from failing.
            EXPECT_GE(t - last_meter, 5.0 - 1e-9) << line;
            last_meter = t;
        }
    }
    // The lower bound keeps the checks above from passing on nothing, as they would if the output
    // had changed form and no line could be read.
    EXPECT_GT(lines, 80);
    EXPECT_LT(lines, 200); // a readable page, not a frame-by-frame dump
}

// The rows can be checked against each other. The uses 1 + 2 + 1 + 2 + 4 + 1 + 1 make 12, with
// three joins and one dismissal as the squad's four; the blasts 76 + 12 + 5 + 2 + 3 make 98.
// Refusals are counted apart from uses. A change to one figure usually calls for a change to its
// total as well.
TEST_F(DefaultSessionTest, TheSummarySaysWhatWasUsedSpentAndRegained) {
    for (const char* row : {
             "\nSummary\n",
             "  abilities used  12 uses: explosion ring 1, ground slam 2 (1 aimed), shock trail 1, "
             "stun-punch blast 2 (1 aimed), bodyguard squad 4 (1 dismissal), hidden rocket shove "
             "1, wanted-level reduction 1; 2 refusals (not enough korva 1, not wanted 1)\n",
             "  blasts          98: explosion ring 76, ground slam 12, shock trail 5, stun-punch "
             "blast 2, bodyguard squad 3\n",
             "  squad           3 summoned, 3 dismissed; 0 at the end, 3 at most\n",
             "  wanted level    0 at the end, 3 at most\n",
             "  jumps           2, 2 boosted\n",
             "  time simulated  73.0 s of game time in 2213 frames of 33 ms (seed 1)\n",
             "  wall time       ",
         }) {
        // The wall time differs from run to run, so the list holds its label alone.
        EXPECT_NE(run().out.find(row), std::string::npos) << "missing: " << row;
    }
    // The amounts are left open here. That the korva adds up is checked from the figures
    // themselves in the example scenarios and in the JSON summary.
    EXPECT_NE(run().out.find("  korva           spent "), std::string::npos);
}

//-----------------------------------------------------------------------------
// Every example scenario
//-----------------------------------------------------------------------------

TEST(ExampleScenariosTest, EveryOneRunsWithoutFaultAndEveryChangeOfKorvaIsAccountedFor) {
    // Counts the scenarios found, because a loop over an empty or wrong directory would otherwise
    // pass without having checked anything.
    int files = 0;
    for (const auto& e : fs::directory_iterator(kScenarios)) {
        // Other files may lie beside the scenarios. A new .json file is picked up here with no
        // change to the test, so it must satisfy every rule below.
        if (e.path().extension() != ".json") {
            continue;
        }
        ++files;
        SCOPED_TRACE(e.path().filename().string());
        sim::ScenarioRead read = sim::ReadScenarioFile(e.path().string());
        // This has to end the test rather than record a failure, since the scenario is
        // dereferenced in the lines that follow.
        ASSERT_TRUE(read.scenario) << read.error.Text();
        sim::RunOptions options = KorvaRunOptions();
        sim::RunResult run = sim::RunSession(*read.scenario, options);
        EXPECT_TRUE(run.ok) << run.fault;
        // A session ends on a whole frame, so its length is the scenario's duration rounded up to
        // a multiple of 33: 1000 ms gives 1032 / 33 = 31 frames, or 1023 ms, while an exact 33 ms
        // stays at 33. The formula holds only for scenarios that run at 33 ms a frame.
        EXPECT_EQ(run.log.totals().end_ms, (read.scenario->duration_ms + 32) / 33 * 33);
        // The log keeps what was spent twice, per use and as a running total. Adding up the uses
        // shows that no spending was booked to the total without a use to explain it, or the other
        // way round.
        std::uint64_t spent = 0;
        for (const sim::AbilityUse& u : sim::AsKorva(run.log)->uses()) {
            spent += u.spent;
        }
        EXPECT_EQ(spent, sim::AsKorva(run.log)->totals().korva_spent);
        // The summary's korva adds up: what the scenario did counts with its sign.
        const sim::KorvaTotals& t = sim::AsKorva(run.log)->totals();
        // Everything is widened to signed 64 bits first, because the balance can dip below zero on
        // the way and the scenario's own changes may be negative. A session that starts at 100,
        // spends 25 and regains 5 has to end at 80 when the scenario moves nothing.
        EXPECT_EQ(std::int64_t{t.korva_start} - std::int64_t(t.korva_spent) +
                      std::int64_t(t.korva_regained) + t.korva_moved_by_scenario,
                  std::int64_t{t.korva_end});
        // The calls, counted without a trace, are the trace's lines.
        TempDir dir;
        // The trace path is set only now, so the first run above had none. The scenario is then
        // played again with the same options, and nothing but the trace differs between the two.
        options.trace_path = (dir.path() / "t.jsonl").string();
        sim::RunResult traced = sim::RunSession(*read.scenario, options);
        // Compares the count of the untraced run with the file the traced run wrote. That needs
        // both the counter to work without a trace and the two runs to make the same calls, so a
        // session that is not reproducible fails here too.
        EXPECT_EQ(run.calls, TraceCalls(dir.path() / "t.jsonl"));
        EXPECT_EQ(traced.calls, run.calls);
    }
    // A lower bound and not an exact number, so adding an example does not break the test.
    EXPECT_GE(files, 13);
}

// What each example is there to show.
struct Example {
    // Pairs a file name, taken relative to the scenarios' directory, with the check for its
    // result. An ASSERT inside a check returns from that check alone, which is why the callable
    // returns void and why the calling test has nothing to do after it.
    const char* file;
    std::function<void(const sim::RunResult&)> check;
};

// Picks one ability's uses out of the log, keeping the log's order, so that index 0 in the checks
// is the first use in the session. Refused attempts are entries too, told apart by their outcome.
// The pointers refer to the log's own entries and may be used only while the result exists.
std::vector<const sim::AbilityUse*> UsesOf(const sim::RunResult& r, sim::Ability a) {
    std::vector<const sim::AbilityUse*> out;
    for (const sim::AbilityUse& u : sim::AsKorva(r.log)->uses()) {
        if (u.ability == a) {
            out.push_back(&u);
        }
    }
    return out;
}

// Each check first asserts how many uses there are and only then indexes them, since indexing past
// the end of the vector is undefined. The expected figures belong to the scenario files: editing
// an example's events, seed or settings means revisiting its entry here.
const Example kExamples[] = {
    {"explosion-ring.json",
     [](const sim::RunResult& r) {
         // Three ways a ring can go: one that reaches five blasts a frame, one cut off when the
         // korva is used up, which leaves exactly 0, and one refused at the start.
         auto uses = UsesOf(r, sim::Ability::ExplosionRing);
         ASSERT_EQ(uses.size(), 3u);
         EXPECT_EQ(uses[0]->last_blasts_per_frame, 5u);
         EXPECT_TRUE(uses[1]->ran_out);
         EXPECT_EQ(uses[1]->korva_after, 0u);
         EXPECT_EQ(uses[2]->outcome, sim::UseOutcome::ShortOfKorva);
     }},
    {"ground-slam.json",
     [](const sim::RunResult& r) {
         // The plain slam makes 2 blasts and the aimed one 10, the same numbers as in the default
         // session's timeline. The third attempt is refused, yet it is still logged with the
         // variant that was asked for.
         auto uses = UsesOf(r, sim::Ability::GroundSlam);
         ASSERT_EQ(uses.size(), 3u);
         EXPECT_EQ(uses[0]->variant, sim::UseVariant::Plain);
         EXPECT_EQ(uses[0]->blasts, 2u);
         EXPECT_EQ(uses[1]->variant, sim::UseVariant::Aimed);
         EXPECT_EQ(uses[1]->blasts, 10u);
         EXPECT_EQ(uses[2]->variant, sim::UseVariant::Aimed);
         EXPECT_EQ(uses[2]->outcome, sim::UseOutcome::ShortOfKorva);
     }},
    {"shock-trail.json",
     [](const sim::RunResult& r) {
         auto uses = UsesOf(r, sim::Ability::ShockTrail);
         ASSERT_EQ(uses.size(), 3u);
         EXPECT_GE(uses[0]->blasts, 4u); // to the length limit: at least three after the first
         EXPECT_FALSE(uses[0]->ran_out);
         // The second trail gets no further than its first blast, and the third ends because the
         // korva gives out. Together with the first, which is stopped by its length, these cover
         // three different endings.
         EXPECT_EQ(uses[1]->blasts, 1u);
         EXPECT_TRUE(uses[2]->ran_out);
     }},
    {"stun-punch-blast.json",
     [](const sim::RunResult& r) {
         auto uses = UsesOf(r, sim::Ability::StunPunchBlast);
         ASSERT_EQ(uses.size(), 3u);
         // Spending is checked through its amounts: 15 for the first use and twice that, 30, for
         // the second. The third attempt is refused for want of korva.
         EXPECT_EQ(uses[0]->spent, 15u);
         EXPECT_EQ(uses[1]->spent, 30u);
         EXPECT_EQ(uses[2]->outcome, sim::UseOutcome::ShortOfKorva);
     }},
    {"bodyguard-squad.json",
     [](const sim::RunResult& r) {
         EXPECT_EQ(sim::AsKorva(r.log)->totals().squad_summoned, 8u);
         EXPECT_EQ(sim::AsKorva(r.log)->totals().squad_dismissed, 7u);
         int full = 0;
         // Comparing an outcome gives a bool, which adds 0 or 1, so the sum is the number of
         // attempts turned away because the squad was full.
         for (auto* u : UsesOf(r, sim::Ability::BodyguardSquad)) {
             full += u->outcome == sim::UseOutcome::SquadFull;
         }
         EXPECT_EQ(full, 1);
     }},
    {"hidden-rocket-shove.json",
     [](const sim::RunResult& r) {
         auto uses = UsesOf(r, sim::Ability::HiddenRocketShove);
         // Both uses are logged, but only the first gets as far as a rocket. The single shot in
         // the world confirms this independently of the log's own flag.
         ASSERT_EQ(uses.size(), 2u);
         EXPECT_TRUE(uses[0]->fired);
         EXPECT_FALSE(uses[1]->fired);
         EXPECT_EQ(r.world.shots.size(), 1u);
         EXPECT_EQ(r.world.HeldChars(), 0u); // no shooter left behind
     }},
    {"wanted-level-reduction.json",
     [](const sim::RunResult& r) {
         auto uses = UsesOf(r, sim::Ability::WantedLevelReduction);
         // The level falls by one from the first use to the second, 5 and then 4. The last two
         // attempts are refused for different reasons, too little korva and no wanted level, and
         // the check keeps those reasons apart.
         ASSERT_EQ(uses.size(), 4u);
         EXPECT_EQ(uses[0]->wanted_after, 5);
         EXPECT_EQ(uses[1]->wanted_after, 4);
         EXPECT_EQ(uses[2]->outcome, sim::UseOutcome::ShortOfKorva);
         EXPECT_EQ(uses[3]->outcome, sim::UseOutcome::NotWanted);
     }},
    {"passive-fire-and-invincibility.json",
     [](const sim::RunResult& r) {
         EXPECT_EQ(r.log.totals().fires, 3u);
         EXPECT_EQ(r.log.totals().invincible_sets, 4u);
     }},
    {"passive-anim-speed.json",
     [](const sim::RunResult& r) {
         EXPECT_EQ(sim::AsKorva(r.log)->totals().boosted_anims, 226u);
         ASSERT_EQ(UsesOf(r, sim::Ability::GroundSlam).size(), 1u); // not polled in the water
     }},
    {"passive-super-jump.json",
     [](const sim::RunResult& r) {
         // Equal totals mean that no jump in this session went without the boost, the one that
         // ends in water included.
         EXPECT_EQ(r.log.totals().jumps, 4u);
         EXPECT_EQ(r.log.totals().jumps_boosted, 4u);
         EXPECT_TRUE(r.world.player_char().jumps.back().landed_in_water);
     }},
    {"passive-car-protection.json",
     [](const sim::RunResult& r) {
         EXPECT_EQ(r.log.totals().cars_protected, 3u);
         EXPECT_EQ(r.world.HeldCars(), 0u); // the car the player died in is let go too
     }},
    {"passive-korva-regeneration.json",
     [](const sim::RunResult& r) {
         // Nothing is spent in this session, so ending at 0 after regaining more than 40 cannot
         // come from using abilities.
         EXPECT_GT(sim::AsKorva(r.log)->totals().korva_regained, 40u);
         EXPECT_EQ(sim::AsKorva(r.log)->totals().korva_spent, 0u);
         EXPECT_EQ(sim::AsKorva(r.log)->totals().korva_end, 0u); // a negative maximum never grants
     }},
    {"walking.json",
     [](const sim::RunResult& r) {
         // Each walk sets out from where the last one ended; the last ends
         // on the platform, on its target to the bit.
         const sim::Character& me = r.world.player_char();
         // Exact comparison of floats is meant here. The three targets, 11, 11.5 and 1.5, have
         // exact binary forms, so a walk that ends by settling on its target matches them with no
         // tolerance.
         EXPECT_EQ(me.pos.x, 11.0f);
         EXPECT_EQ(me.pos.y, 11.5f);
         EXPECT_EQ(me.pos.z, 1.5f);
         // The slam goes off on the way out to (6, 2.5), the ring round the
         // platform.
         ASSERT_EQ(r.world.blasts.size(), 17u);
         // The first blast of the session belongs to the slam. Its place shows how far the
         // character had walked by then, which is what the next checks measure.
         const sim::Blast& slam = r.world.blasts.front();
         // The cross product with the direction (6, 2.5) is zero for a point on the line from the
         // origin to the target: (3, 1.25) gives 7.5 - 7.5 = 0. The small tolerance allows for
         // rounding in a position added up frame by frame.
         EXPECT_NEAR(slam.pos.x * 2.5f - slam.pos.y * 6.0f, 0.0f, 1e-3f);
         // Being on the line is not enough, so x must lie strictly between the two ends: the blast
         // happened under way, neither at the start nor on arrival.
         EXPECT_GT(slam.pos.x, 1.0f);
         EXPECT_LT(slam.pos.x, 6.0f);
         // The first seven blasts come from earlier in the session and are skipped. Of the 17 in
         // all, the ten from index 7 on must lie within 12 of the platform's target point,
         // measured flat, without the height.
         for (std::size_t i = 7; i < r.world.blasts.size(); ++i) {
             const sim::Blast& b = r.world.blasts[i];
             EXPECT_LT(std::hypot(b.pos.x - 11.0f, b.pos.y - 11.5f), 12.0f) << i;
         }
         EXPECT_EQ(UsesOf(r, sim::Ability::ShockTrail).size(), 1u);
         EXPECT_EQ(r.log.totals().jumps_boosted, 1u);
     }},
    {"scripted-draws.json",
     [](const sim::RunResult& r) {
         // The member stands where its blast went off, at the offsets
         // given, and holds the weapon drawn after the 8.
         ASSERT_EQ(r.world.blasts.size(), 6u);
         // The offsets come from the scenario's queued draws instead of the random generator, so
         // the position can be compared exactly.
         EXPECT_EQ(r.world.blasts[0].pos.x, 3.0f);
         EXPECT_EQ(r.world.blasts[0].pos.y, -4.0f);
         // Character 1 is looked up with at(), which throws if nobody joined, so a missing member
         // fails the test instead of reading past the end.
         const sim::Character& member = r.world.chars.at(1);
         ASSERT_EQ(member.weapons.size(), 1u);
         EXPECT_EQ(member.weapons[0].weapon, 12);
         // The trail: its first blast at the feet, then the four steps given,
         // sideways and out, and no more once it is past 12.5 m.
         const float x[] = {0.0f, 0.5f, 0.0f, 0.0f, 0.25f};
         // Read together with x, these are the five places of the trail. The fourth, 10.5 out, is
         // still short of 12.5, so one more blast follows; the fifth, at 13.0, is past it and ends
         // the trail. The steps between them are 2.5, 3.5, 4 and 2.5.
         const float y[] = {0.5f, 3.0f, 6.5f, 10.5f, 13.0f};
         for (std::size_t i = 0; i < 5; ++i) {
             // Blast 0 is the member's, so the trail starts at index 1: i = 4 compares blast 5,
             // the last of the six.
             EXPECT_EQ(r.world.blasts[i + 1].pos.x, x[i]) << i;
             EXPECT_EQ(r.world.blasts[i + 1].pos.y, y[i]) << i;
         }
         // An empty queue shows that every scripted value was taken. A value left over would mean
         // the plug-in drew fewer times than the scenario was written for.
         EXPECT_TRUE(r.world.draws.queue.empty());
     }},
};

class ExampleTest : public ::testing::TestWithParam<Example> {};

// Reads and plays one example, then hands the result to its check. The run must have succeeded
// first: after a fault the log stops early, and the check's own failures would hide the real
// cause.
TEST_P(ExampleTest, ShowsWhatItIsThereFor) {
    sim::ScenarioRead read = sim::ReadScenarioFile((kScenarios / GetParam().file).string());
    ASSERT_TRUE(read.scenario) << read.error.Text();
    sim::RunOptions options = KorvaRunOptions();
    sim::RunResult run = sim::RunSession(*read.scenario, options);
    ASSERT_TRUE(run.ok) << run.fault;
    GetParam().check(run);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ExampleTest, ::testing::ValuesIn(kExamples),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so the extension and the hyphens are removed:
                             // ground-slam.json becomes groundslam. Two files whose names differ
                             // only in their hyphens would collide, and names have to be unique.
                             std::string n = info.param.file;
                             n = n.substr(0, n.find('.'));
                             std::erase(n, '-');
                             return n;
                         });

//-----------------------------------------------------------------------------
// Bad input at the command line
//-----------------------------------------------------------------------------

struct BadInput {
    // Used as the test's name, so it must be unique in the table and made of letters and digits.
    const char* name;
    const char* text;  // written to bad.json; nullptr: no such file
    const char* where; // expected after "bad.json"
    const char* says;
};

// Positions count from 1 and point at what is wrong: in NegativeTime, column 4 is the member at_ms
// just after the brace in column 3, while a complaint about a whole event points at its brace. In
// NestedPastTheLimit the object is level 1 and the brackets start in column 12, so 63 of them fill
// columns 12 to 74 and reach level 64; the one in column 75 is the first too many.
const BadInput kBadInputs[] = {
    {"Malformed", "{\n  \"seed\": 1,\n  \"events\": [\n", ":4:1:", "malformed JSON"},
    {"UnknownField", "{\n  \"seeds\": 1\n}\n", ":2:3:", "unknown member \"seeds\""},
    {"WrongType", "{\n  \"duration_ms\": \"long\"\n}\n", ":2:3:", "must be a whole number"},
    {"NegativeTime", "{\"events\": [\n  {\"at_ms\": -1, \"do\": \"die\"}\n]}\n",
     ":2:4:", "must be 0 or more"},
    {"UnorderedTimes",
     "{\"events\": [\n  {\"at_ms\": 9, \"do\": \"die\"},\n  {\"at_ms\": 2, \"do\": "
     "\"respawn\"}\n]}\n",
     ":3:4:", "time order"},
    {"UnknownKey", "{\"events\": [\n  {\"at_ms\": 1, \"do\": \"tap\", \"key\": \"KP5\"}\n]}\n",
     ":2:29:", "unknown key name \"KP5\""},
    {"ReleaseOfAKeyNeverPressed",
     "{\"events\": [\n  {\"at_ms\": 1, \"do\": \"release\", \"key\": \"NUMPAD2\"}\n]}\n",
     ":2:3:", "not held"},
    {"OverlappingHolds",
     "{\"events\": [\n  {\"at_ms\": 1, \"do\": \"hold\", \"key\": \"NUMPAD8\", \"for_ms\": 900},\n "
     " "
     "{\"at_ms\": 500, \"do\": \"tap\", \"key\": \"NUMPAD8\"}\n]}\n",
     ":3:3:", "cannot overlap"},
    {"MissingFile", nullptr, ": ", "cannot open"},
    {"NestedPastTheLimit",
     "{\"events\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
     "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
     ":1:75:", "nested deeper than 64 levels"},
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Both outputs are asked for, so that a program which opened its files before reading the scenario
// would leave something behind to be found.
TEST_P(BadInputTest, ExitsTwoNamingTheLineAndWritesNoReportOrTrace) {
    TempDir dir;
    if (GetParam().text) {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before the program starts. The case with no text skips this and leaves the file
        // missing.
        std::ofstream(dir.path() / "bad.json") << GetParam().text;
    }
    ToolRun r = RunTool("run bad.json --trace out.jsonl --report out.html", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::string prefix = std::string("korva-sim: bad.json") + GetParam().where;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The message has to open with the program, the file and the position, in that order.
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    // The input is taken off the list and whatever remains is an output or a temporary file. In
    // the case with no file there is nothing to take off, and the list must still be empty.
    std::vector<std::string> left = dir.Names();
    std::erase(left, "bad.json");
    EXPECT_EQ(left, std::vector<std::string>{}) << "half-written output left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// An output is put in place by a rename that replaces what was there: one
// that names an input or the other output, or a place that cannot take a
// file, is refused before anything runs, and every file is left as it was.
struct OutputCase {
    const char* name;
    const char* args;
    const char* says; // on stderr, after "korva-sim: "
};

// The paths are spelled in different ways on purpose, through a parent directory, a symbolic link
// and a hard link: what counts is which file is meant, not how it is written. Two outputs are
// compared even when neither exists yet, as with out and sub/../out.
const OutputCase kOutputCases[] = {
    {"ReportOverTheScenario", "run s.json --report s.json",
     "--report s.json is the scenario s.json: an output never replaces an input"},
    {"TraceOverTheScenario", "run s.json --trace ./sub/../s.json",
     "--trace ./sub/../s.json is the scenario s.json"},
    {"TraceOverTheScenarioThroughALink", "run s.json --trace link.json",
     "--trace link.json is the scenario s.json"},
    {"ReportOverTheLinkedScenario", "run link.json --report s.json",
     "--report s.json is the scenario link.json"},
    {"TraceOverAHardLink", "run s.json --trace hard.json", "--trace hard.json is the scenario"},
    {"TraceOverTheModule", "run s.json --module m.so --trace m.so",
     "--trace m.so is the module m.so"},
    {"TraceAndReportInOneFile", "run s.json --trace out --report sub/../out",
     "--trace out and --report sub/../out are the same file"},
    {"TraceIntoADirectory", "run s.json --trace sub",
     "--trace: cannot write sub: it is a directory"},
    {"SummaryOverTheScenario", "run s.json --summary-json s.json",
     "--summary-json s.json is the scenario s.json: an output never replaces an input"},
    {"SummaryAndTraceInOneFile", "run s.json --trace out --summary-json out",
     "--trace out and --summary-json out are the same file"},
    {"ReportIntoADirectory", "run s.json --report sub",
     "--report: cannot write sub: it is a directory"},
    {"TraceIntoNoFolder", "run s.json --trace none/t.jsonl",
     "--trace: cannot write none/t.jsonl: No such file or directory"},
    {"ChaosTraceIntoADirectory", "chaos --frames 10 --trace sub",
     "--trace: cannot write sub: it is a directory"},
    {"ChaosTraceOverTheModule", "chaos --frames 10 --module m.so --trace m.so",
     "--trace m.so is the module m.so"},
};

class OutputPlaceTest : public ::testing::TestWithParam<OutputCase> {};

// Sets up every file the table mentions, so each case runs in the same directory and differs only
// in its arguments.
TEST_P(OutputPlaceTest, IsRefusedBeforeTheRunAndLeavesEveryFileAsItWas) {
    TempDir dir;
    // A real scenario that would run, so a refusal can only come from the outputs. Its text is
    // kept to be compared with the file afterwards.
    const std::string scenario = ReadFile(kScenarios / "stun-punch-blast.json");
    std::ofstream(dir.path() / "s.json") << scenario;
    // This cannot be loaded. The cases that name it as the module still expect the refusal and
    // status 2, where a module that fails to load gives status 1, so the outputs must be looked at
    // before the module is.
    std::ofstream(dir.path() / "m.so") << "not a module";
    fs::create_directory(dir.path() / "sub");
    // The link's target is relative and is resolved from the directory the link is in, so it leads
    // to the scenario beside it. The hard link is a second name for the same file and leaves no
    // path to follow; only the file's identity tells.
    fs::create_symlink("s.json", dir.path() / "link.json");
    fs::create_hard_link(dir.path() / "s.json", dir.path() / "hard.json");
    // Taken once everything is in place, so any difference later was made by the program.
    const std::vector<std::string> before = dir.Names();

    ToolRun r = RunTool(GetParam().args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "") << "the run went ahead";
    EXPECT_EQ(r.err.rfind(std::string("korva-sim: ") + GetParam().says, 0), 0u) << r.err;
    // One newline means one message: the program stops at the first objection and adds no usage
    // text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(ReadFile(dir.path() / "s.json"), scenario);
    EXPECT_EQ(ReadFile(dir.path() / "m.so"), "not a module");
    // A rename onto a link replaces the link itself and leaves its target alone, so comparing the
    // contents would not notice it.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPlaceTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These cases share the exit status of a broken scenario file. Here it is only required that
// something is said; the exact words are checked for a few command lines further down.
TEST(KorvaSimCommandTest, AWrongOptionIsBadInputToo) {
    TempDir dir;
    // An output named twice is a mistake, whichever it is.
    for (const char* args : {"run --frame-ms 0", "run --seed x", "fly", "", "run a.json b.json",
                             "run --duration 10 --trace a.jsonl --trace b.jsonl",
                             "run --duration 10 --report a.html --report b.html"}) {
        ToolRun r = RunTool(args, dir.path());
        EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
        EXPECT_NE(r.err, "") << args;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// What a new user types first is answered for what it is: a misspelt or
// missing command named with the commands, help asked for by name, a seed
// out of the range a scenario file takes, a module that is not there.
struct CommandCase {
    const char* args;
    int status;
    const char* err; // all of stderr
    const char* out; // found in stdout
};

// The limits are tried on both sides: 9223372036854775807, the largest signed 64-bit number, is
// accepted, and one more is refused. 18446744073709551616 is 2 to the power 64, which would wrap
// to 0 if it were simply cut to 64 bits. /dev/zero has no end, so its refusal shows that reading
// stops at the limit. A module that cannot be loaded is no fault in the input and gives status 1.
const CommandCase kCommandCases[] = {
    {"runn", 2, "korva-sim: unknown command \"runn\"; the commands are run, chaos, diff and help\n",
     ""},
    {"", 2,
     "korva-sim: a command is needed: run, chaos, diff and help (korva-sim help tells more)\n", ""},
    {"help runn", 2,
     "korva-sim: unknown command \"runn\"; the commands are run, chaos, diff and help\n", ""},
    {"help", 0, "", "Subcommands:\n  run "},
    {"help chaos", 0, "", "Usage: korva-sim chaos [OPTIONS]"},
    {"run --seed -1", 2,
     "korva-sim: --seed: a seed is a whole number from 0 to 9223372036854775807, not -1\n"
     "Run with --help for more information.\n",
     ""},
    {"run --seed 18446744073709551616", 2,
     "korva-sim: --seed: a seed is a whole number from 0 to 9223372036854775807, not "
     "18446744073709551616\nRun with --help for more information.\n",
     ""},
    {"chaos --seed 9223372036854775808", 2,
     "korva-sim: --seed: a seed is a whole number from 0 to 9223372036854775807, not "
     "9223372036854775808\nRun with --help for more information.\n",
     ""},
    {"chaos --seed 9223372036854775807 --frames 1", 0, "", "chaos: seed 9223372036854775807, "},
    {"run /dev/zero", 2,
     "korva-sim: /dev/zero: larger than 4 MiB, the most a scenario file may hold\n", ""},
    {"run .", 2, "korva-sim: .: is a directory, not a scenario file\n", ""},
    {"run --module nowhere/korva.so", 1,
     "korva-sim: cannot load module nowhere/korva.so: nowhere/korva.so: cannot open shared "
     "object file: No such file or directory\n",
     ""},
};

TEST(KorvaSimCommandTest, SaysWhatIsWrongWithTheCommandLineAndNothingMore) {
    TempDir dir;
    for (const CommandCase& c : kCommandCases) {
        ToolRun r = RunTool(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        // An empty expectation means that stdout must be empty as well, which a search could not
        // check, since an empty string is found in any text.
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "") << c.args;
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
        }
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// A queued answer that does not fit the draw that takes it is the host's
// fault, naming the draw and the line that queued it; the run stops there.
TEST(KorvaSimCommandTest, AScriptedDrawOutOfItsRangeStopsTheRunNamingIt) {
    TempDir dir;
    std::ofstream(dir.path() / "draws.json")
        << "{\"world\": {\"armour\": 100, \"fire_burn_ms\": 500},\n \"events\": [\n"
           "  {\"at_ms\": 11500, \"do\": \"tap\", \"key\": \"NUMPAD6\"},\n"
           "  {\"at_ms\": 11550, \"do\": \"draws\", \"values\": [3, -4, 19]}\n]}\n";
    ToolRun r = RunTool("run draws.json", dir.path());
    // Status 1 and not 2: the file itself is well formed, and the trouble shows only when the draw
    // is made.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korva-sim: the run stopped on a fault: GenerateRandomIntInRange(7, 19): "
                     "scripted draw 3 (line 4) answers 19, outside the draw's 7 to 18\n");
}

TEST(KorvaSimCommandTest, OptionsOverrideTheScenariosSeedFrameAndDuration) {
    TempDir dir;
    // The scenario is named by its full path because the program runs in the temporary directory.
    // With 20 ms frames, 15000 ms divide into exactly 750, so no rounding up is involved.
    ToolRun r = RunTool("run " + (kScenarios / "ground-slam.json").string() +
                            " --seed 5 --frame-ms 20 --duration 15000",
                        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("seed 5, frames of 20 ms, 15.0 s of game time"), std::string::npos);
    EXPECT_NE(r.out.find("15.0 s of game time in 750 frames of 20 ms (seed 5)"), std::string::npos);
}

// Only the first run writes a report, so the equal traces also show that asking for one does not
// change the session.
TEST(KorvaSimCommandTest, TheTraceAndReportAreWholeAndTheSameSessionWritesTheSameTrace) {
    TempDir dir;
    std::string scenario = (kScenarios / "stun-punch-blast.json").string();
    ToolRun a = RunTool("run " + scenario + " --trace a.jsonl --report r.html", dir.path());
    ToolRun b = RunTool("run " + scenario + " --trace b.jsonl", dir.path());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The whole list of names is compared, so a temporary file left over from writing an output
    // would fail here.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jsonl", "b.jsonl", "r.html"}));
    std::string trace = ReadFile(dir.path() / "a.jsonl");
    EXPECT_EQ(trace, ReadFile(dir.path() / "b.jsonl"));
    // Checked as a prefix, down to the order of the members and the newline. This is the same form
    // of header that the diff tests write by hand, so the two have to change together.
    EXPECT_EQ(trace.rfind("{\"format\":\"korva-trace\",\"version\":1,\"scenario\":\"stun-punch "
                          "blast\",\"seed\":1,\"frame_ms\":33}\n",
                          0),
              0u);
    EXPECT_NE(trace.find("\"fn\":\"AddExplosion\""), std::string::npos);
    EXPECT_NE(a.out.find("\nreport: r.html\n"), std::string::npos);

    // Self-contained: nothing for a browser to fetch.
    std::string html = ReadFile(dir.path() / "r.html");
    EXPECT_NE(html.find("<svg id=\"map\""), std::string::npos);
    EXPECT_NE(html.find("<svg id=\"korva\""), std::string::npos);
    EXPECT_NE(html.find("<svg id=\"wanted\""), std::string::npos);
    // Each of these is a way for a page to load something from elsewhere. They are searched for in
    // the whole page, so text from a scenario that contained one would fail the test as well.
    for (const char* fetch : {"src=", "<link", "@import", "url(http", "href=\"http"}) {
        EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
    }
}

TEST(KorvaSimCommandTest, TheTraceHeaderKeepsEveryCharacterOfTheScenariosName) {
    // Quotes, backslashes and control characters are escaped, as in every
    // other string of the trace, never dropped.
    TempDir dir;
    // In a raw string the backslashes reach the file as written, so it is the JSON reader that
    // turns them into a tab, a newline and the other characters.
    std::ofstream(dir.path() / "odd.json")
        << R"({"name": "tab\there, \"quoted\" \\ line\nbreak \u0001", "duration_ms": 1000})";
    ToolRun r = RunTool("run odd.json --trace t.jsonl", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header = ReadFile(dir.path() / "t.jsonl");
    // Cutting at the first newline gives the whole header only if the newline in the name was
    // escaped; written raw, it would end the header in the middle.
    header = header.substr(0, header.find('\n'));
    EXPECT_NE(header.find(R"("scenario":"tab\u0009here, \"quoted\" \\ line\u000abreak \u0001")"),
              std::string::npos)
        << header;
    EXPECT_EQ(json::parse(header)["scenario"], "tab\there, \"quoted\" \\ line\nbreak \x01");
}

// What the file says reaches the terminal with its control characters
// shown, never acted on: a name that would set the terminal's title, a
// description that would clear its screen. The trace keeps them as they are.
TEST(KorvaSimCommandTest, PrintsTheFilesControlCharactersEscaped) {
    TempDir dir;
    std::ofstream(dir.path() / "esc.json")
        << R"({"name": "\u001b]0;PWNED\u0007", "description": "two\nlines \u001b[2J\u009b",)"
        << R"( "duration_ms": 1000})";
    ToolRun r = RunTool("run esc.json --trace t.jsonl", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The heading and the description end at the first blank line. The description's newline is
    // printed as a line break, while its other control characters are spelled out.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              "Korva session \"\\u001b]0;PWNED\\u0007\" (esc.json): seed 1, frames of 33 ms, 1.0 s "
              "of game time\ntwo\nlines \\u001b[2J\\u009b");
    for (char c : r.out) {
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << r.out;
    }
    std::string trace = ReadFile(dir.path() / "t.jsonl");
    EXPECT_EQ(json::parse(trace.substr(0, trace.find('\n')))["scenario"], "\x1b]0;PWNED\x07");
}

// The release's version, as the build has it: the program says it, and the
// report page names it.
TEST(KorvaSimCommandTest, SaysItsVersionAndTheReportNamesIt) {
    TempDir dir;
    ToolRun v = RunTool("--version", dir.path());
    EXPECT_EQ(v.status, 0) << v.err;
    // The macro has to be a string literal, since it is joined to its neighbours when compiled. A
    // changed version needs no edit here.
    EXPECT_EQ(v.out, "korva-sim " KORVA_VERSION "\n");

    ToolRun r = RunTool("run --duration 1000 --report r.html", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir.path() / "r.html").find(">Korva " KORVA_VERSION "</footer>"),
              std::string::npos);
}

//-----------------------------------------------------------------------------
// The summary for programs
//-----------------------------------------------------------------------------

// The default session, whose summary for people DefaultSessionTest reads:
// the same figures, under names a program can rely on.
TEST(SummaryJsonTest, TheDefaultSessionsFiguresAsJson) {
    // One run writes both files, so the number of calls in the summary can be compared with the
    // trace of the very same session.
    TempDir dir;
    ToolRun r = RunTool("run --summary-json s.json --trace t.jsonl", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ntrace: t.jsonl ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsummary: s.json\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.json", "t.jsonl"}));

    const std::string text = ReadFile(dir.path() / "s.json");
    const json s = json::parse(text);
    EXPECT_EQ(s["format"], "korva-summary");
    EXPECT_EQ(s["version"], 1);
    EXPECT_EQ(s["scenario"], "default");
    EXPECT_EQ(s["seed"], 1);
    EXPECT_EQ(s["frame_ms"], 33);
    EXPECT_EQ(s["frames"], 2213);
    // The end is the number of frames times their length, 73029 ms, not the duration rounded to a
    // tenth as people see it.
    EXPECT_EQ(s["end_ms"], 2213 * 33);
    EXPECT_EQ(s["calls"], TraceCalls(dir.path() / "t.jsonl"));
    EXPECT_EQ(s["ok"], true);
    EXPECT_EQ(s["fault"], "");
    EXPECT_EQ(s["uses"], 12);
    // JSON objects compare by their members whatever the order, so this checks that there are no
    // others: an ability reported with a zero, for instance, would fail.
    EXPECT_EQ(s["uses_by_ability"],
              json::parse(R"({"explosion ring": 1, "ground slam": 2, "shock trail": 1,
                              "stun-punch blast": 2, "bodyguard squad": 4,
                              "hidden rocket shove": 1, "wanted-level reduction": 1})"));
    EXPECT_EQ(s["refusals"], 2);
    EXPECT_EQ(s["refusals_by_reason"], json::parse(R"({"not enough korva": 1, "not wanted": 1})"));
    EXPECT_EQ(s["blasts"], 98);
    EXPECT_EQ(s["blasts_by_ability"],
              json::parse(R"({"explosion ring": 76, "ground slam": 12, "shock trail": 5,
                              "stun-punch blast": 2, "bodyguard squad": 3})"));
    EXPECT_EQ(s["squad"], json::parse(R"({"summoned": 3, "dismissed": 3, "end": 0, "most": 3})"));
    EXPECT_EQ(s["wanted"], json::parse(R"({"end": 0, "most": 3})"));
    EXPECT_EQ(s["jumps"], json::parse(R"({"total": 2, "boosted": 2})"));
    const json& k = s["korva"];
    // The same balance as for the example scenarios, taken here from the file. Reading the numbers
    // as signed keeps the subtraction from wrapping.
    EXPECT_EQ(k["start"].get<std::int64_t>() - k["spent"].get<std::int64_t>() +
                  k["regained"].get<std::int64_t>() + k["moved_by_scenario"].get<std::int64_t>(),
              k["end"].get<std::int64_t>());
    // Nothing closer can be asked of a time that depends on the machine.
    EXPECT_GT(s["wall_time_s"].get<double>(), 0.0);

    // The members in their order, one a line: the wall time alone on the
    // last, so that two builds' files compare line by line without it.
    // nlohmann::json sorts an object's members: the file's order is read
    // from its lines.
    const std::vector<std::string> order = {"format",   "version",
                                            "scenario", "seed",
                                            "frame_ms", "frames",
                                            "end_ms",   "calls",
                                            "ok",       "fault",
                                            "uses",     "uses_by_ability",
                                            "refusals", "refusals_by_reason",
                                            "blasts",   "blasts_by_ability",
                                            "korva",    "squad",
                                            "wanted",   "jumps",
                                            "passives", "wall_time_s"};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The two extra lines are the braces around the members. It must be an ASSERT, because the
    // loop below indexes the lines by the length of the expected order.
    ASSERT_EQ(lines.size(), order.size() + 2) << text;
    EXPECT_EQ(lines.front(), "{");
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(lines[i + 1].rfind("  \"" + order[i] + "\": ", 0), 0u) << lines[i + 1];
    }
    EXPECT_EQ(lines.back(), "}");
}

// A run that stops on a fault still writes its summary, saying so, with
// the faulting call counted as the trace has it.
TEST(SummaryJsonTest, ARunThatFaultsSaysSoAndCountsItsCallsAsTheTrace) {
    TempDir dir;
    std::ofstream(dir.path() / "draws.json")
        << "{\"world\": {\"armour\": 100, \"fire_burn_ms\": 500},\n \"events\": [\n"
           "  {\"at_ms\": 11500, \"do\": \"tap\", \"key\": \"NUMPAD6\"},\n"
           "  {\"at_ms\": 11550, \"do\": \"draws\", \"values\": [3, -4, 19]}\n]}\n";
    // The same scenario that stops on its third scripted draw. Both outputs are still written,
    // although the status is 1.
    ToolRun r = RunTool("run draws.json --summary-json s.json --trace t.jsonl", dir.path());
    EXPECT_EQ(r.status, 1);
    const json s = json::parse(ReadFile(dir.path() / "s.json"));
    EXPECT_EQ(s["ok"], false);
    EXPECT_NE(s["fault"].get<std::string>().find("scripted draw 3 (line 4) answers 19"),
              std::string::npos)
        << s["fault"];
    EXPECT_EQ(s["calls"], TraceCalls(dir.path() / "t.jsonl"));
    // The use that was under way when the run stopped is counted as a use; it does not have to
    // finish first.
    EXPECT_EQ(s["uses_by_ability"]["bodyguard squad"], 1);
}

//-----------------------------------------------------------------------------
// korva-sim diff
//-----------------------------------------------------------------------------

const char* const kTraceHeader =
    "{\"format\":\"korva-trace\",\"version\":1,\"scenario\":\"s\",\"seed\":1,\"frame_ms\":33}\n";
const char* const kTraceCalls[] = {
    "{\"seq\":0,\"t\":0,\"fn\":\"Wait\",\"args\":[5000]}\n",
    "{\"seq\":1,\"t\":10032,\"fn\":\"GetPlayerId\",\"args\":[],\"ret\":0}\n",
    "{\"seq\":2,\"t\":10032,\"fn\":\"GetPlayerChar\",\"args\":[0],\"out\":[4097]}\n",
    "{\"seq\":3,\"t\":10032,\"fn\":\"IsCharInAnyCar\",\"args\":[4097],\"ret\":false}\n",
    "{\"seq\":4,\"t\":10032,\"fn\":\"GetCharArmour\",\"args\":[4097],\"out\":[75]}\n",
    "{\"seq\":5,\"t\":10032,\"fn\":\"GetKeyState\",\"args\":[105],\"ret\":-128}\n",
};

// Gives the header and the first calls, all six by default. The number must be from 0 to 6, since
// it indexes the table without a check; Trace(4) stops after the call numbered 3.
std::string Trace(int first_lines = 6) {
    std::string t = kTraceHeader;
    for (int i = 0; i < first_lines; ++i) {
        t += kTraceCalls[i];
    }
    return t;
}

// Changes the first match only, so the text to find must be specific enough to hit the intended
// line. If it is missing, the test fails and the text is returned unchanged, which keeps a case
// from quietly comparing two equal traces.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The status tells three results apart: 0 for equal traces, 1 for a difference and 2 for a file
// that is not a trace. In the last case stdout stays empty and the reason goes to stderr.
struct DiffCase {
    const char* name;
    std::string b; // compared with a.jsonl
    int status;
    std::string out;                             // all of stdout
    std::string err;                             // all of stderr
    std::optional<std::string> a = std::nullopt; // a.jsonl; Trace() when not given
};

// A call whose first argument nests levels deep.
std::string DeepCall(int levels) {
    return "{\"seq\":0,\"t\":0,\"fn\":\"Wait\",\"args\":[" + std::string(levels, '[') +
           std::string(levels, ']') + "]}\n";
}

// Built by a function because the cases are put together from the helpers above. Each one makes a
// single change to a good trace, so the expected output follows from that change alone.
std::vector<DiffCase> DiffCases() {
    const std::string names = "  A = a.jsonl\n  B = b.jsonl\n";
    // A difference is shown with the three calls before it, or as many as there are. These three
    // stand before call 4 and serve both cases that part there.
    const std::string shared = "  both         1      10.032  GetPlayerId() -> 0\n"
                               "  both         2      10.032  GetPlayerChar(0) out [4097]\n"
                               "  both         3      10.032  IsCharInAnyCar(4097) -> false\n";
    // The markers are as wide as the longer text where the two differ in length: five under false
    // against true. The order of the checks shows as well: another version ends the comparison at
    // the header, while another seed is reported and the calls are still compared. A file that is
    // broken gives status 2 even if the other file is broken in the same way, and then A is the
    // one named.
    return {
        {"Same", Trace(), 0, "the traces are the same: 6 calls\n", ""},
        {"AnOutValue", Replaced(Trace(), "[75]", "[80]"), 1,
         names +
             "the traces differ at call 4 (line 6), in frame 304 at 10.032 s of game time: out "
             "value 1 is 75 in A and 80 in B\n" +
             shared +
             "  A            4      10.032  GetCharArmour(4097) out [75]\n"
             "  B            4      10.032  GetCharArmour(4097) out [80]\n"
             "                                                       ^^\n",
         ""},
        {"AnArgument", Replaced(Trace(), "[105]", "[104]"), 1,
         names + "the traces differ at call 5 (line 7), in frame 304 at 10.032 s of game time: "
                 "argument 1 is 105 in A and 104 in B\n"
                 "  both         2      10.032  GetPlayerChar(0) out [4097]\n"
                 "  both         3      10.032  IsCharInAnyCar(4097) -> false\n"
                 "  both         4      10.032  GetCharArmour(4097) out [75]\n"
                 "  A            5      10.032  GetKeyState(105) -> -128\n"
                 "  B            5      10.032  GetKeyState(104) -> -128\n"
                 "                                          ^^^\n",
         ""},
        {"AResult", Replaced(Trace(), "\"ret\":false", "\"ret\":true"), 1,
         names + "the traces differ at call 3 (line 5), in frame 304 at 10.032 s of game time: the "
                 "result is false in A and true in B\n"
                 "  both         0       0.000  Wait(5000)\n"
                 "  both         1      10.032  GetPlayerId() -> 0\n"
                 "  both         2      10.032  GetPlayerChar(0) out [4097]\n"
                 "  A            3      10.032  IsCharInAnyCar(4097) -> false\n"
                 "  B            3      10.032  IsCharInAnyCar(4097) -> true\n"
                 "                                                      ^^^^^\n",
         ""},
        {"AnotherCall", Replaced(Trace(), "IsCharInAnyCar", "IsCharDead"), 1,
         names + "the traces differ at call 3 (line 5), in frame 304 at 10.032 s of game time: A "
                 "calls IsCharInAnyCar, B calls IsCharDead\n"
                 "  both         0       0.000  Wait(5000)\n"
                 "  both         1      10.032  GetPlayerId() -> 0\n"
                 "  both         2      10.032  GetPlayerChar(0) out [4097]\n"
                 "  A            3      10.032  IsCharInAnyCar(4097) -> false\n"
                 "  B            3      10.032  IsCharDead(4097) -> false\n"
                 "                              ^^^^^^^^^^^^^^\n",
         ""},
        {"TheTime", Replaced(Trace(), "\"t\":0,", "\"t\":33,"), 1,
         names + "the traces differ at call 0 (line 2), in frame 0 at 0.000 s of game time: the "
                 "game time is 0.000 s in A and 0.033 s in B\n"
                 "  A            0       0.000  Wait(5000)\n"
                 "  B            0       0.033  Wait(5000)\n"
                 "                  ^^^^^^^^^^\n",
         ""},
        {"WrittenDifferently", Replaced(Trace(), "[5000]", "[5000.0]"), 1,
         names + "the traces differ at call 0 (line 2), in frame 0 at 0.000 s of game time: the "
                 "calls are the same but written differently\n"
                 "  A            0       0.000  Wait(5000)\n"
                 "  B            0       0.000  Wait(5000.0)\n"
                 "    A: {\"seq\":0,\"t\":0,\"fn\":\"Wait\",\"args\":[5000]}\n"
                 "    B: {\"seq\":0,\"t\":0,\"fn\":\"Wait\",\"args\":[5000.0]}\n",
         ""},
        {"OneEndsEarlier", Trace(4), 1,
         names +
             "the traces differ after 4 calls: B ends there, A goes on with call 4 (line 6), in "
             "frame 304 at 10.032 s of game time\n" +
             shared + "  A            4      10.032  GetCharArmour(4097) out [75]\n",
         ""},
        {"AnotherSeed", Replaced(Trace(), "\"seed\":1", "\"seed\":2"), 1,
         names + "the headers differ: seed is 1 in A and 2 in B\n", ""},
        {"AnotherVersion", Replaced(Trace(), "\"version\":1", "\"version\":2"), 1,
         names + "the traces are of different forms: A is korva-trace version 1, B version 2; "
                 "their calls are not compared\n",
         ""},
        {"NoTraceAtAll", "seq,t,fn\n0,0,Wait\n", 2, "",
         "korva-sim: b.jsonl:1: not a call trace: its first line is not "
         "{\"format\":\"korva-trace\", ...}\n"},
        {"ABrokenLine", Replaced(Trace(), "\"ret\":false}", "\"ret\":fa"), 2, "",
         "korva-sim: b.jsonl:5: not a call trace: the line is not a JSON object\n"},
        {"ACallOutOfTurn", Replaced(Trace(), "\"seq\":2", "\"seq\":7"), 2, "",
         "korva-sim: b.jsonl:4: not a call trace: the call should be numbered \"seq\":2\n"},
        {"Empty", "", 2, "", "korva-sim: b.jsonl: not a call trace: the file is empty\n"},
        // Every line of both is read as JSON: one that both hold alike is no
        // more a call for that.
        {"TheSameBrokenLine", Replaced(Trace(), "\"ret\":false}", "\"ret\":fals}"), 2, "",
         "korva-sim: a.jsonl:5: not a call trace: the line is not a JSON object\n",
         Replaced(Trace(), "\"ret\":false}", "\"ret\":fals}")},
        {"TheSameCallWithoutArguments", Replaced(Trace(), ",\"args\":[5000]", ""), 2, "",
         "korva-sim: a.jsonl:2: not a call trace: the call has no \"args\" array\n",
         Replaced(Trace(), ",\"args\":[5000]", "")},
        // Nesting past any trace's is refused, not followed down.
        {"ADeepArgument", kTraceHeader + DeepCall(100000), 2, "",
         "korva-sim: b.jsonl:2: not a call trace: the line nests arrays and objects deeper than "
         "64 levels\n"},
        {"TheSameDeepArgument", kTraceHeader + DeepCall(100000), 2, "",
         "korva-sim: a.jsonl:2: not a call trace: the line nests arrays and objects deeper than "
         "64 levels\n",
         kTraceHeader + DeepCall(100000)},
        {"ADeepHeader",
         Replaced(Trace(), "\"seed\":1",
                  "\"seed\":" + std::string(100000, '[') + std::string(100000, ']')),
         2, "",
         "korva-sim: b.jsonl:1: not a call trace: the line nests arrays and objects deeper than "
         "64 levels\n"},
        {"NotTooDeep", kTraceHeader + DeepCall(62), 0, "the traces are the same: 1 calls\n", "",
         kTraceHeader + DeepCall(62)},
        // What a line says is shown with its control characters escaped.
        {"ALineOfControlCharacters",
         Replaced(Trace(), kTraceCalls[1],
                  "{\"note\":\"\xc2\x9b"
                  "2J\"}\n"),
         1,
         names + "the traces differ at line 3, which is no call in B\n"
                 "    A: {\"seq\":1,\"t\":10032,\"fn\":\"GetPlayerId\",\"args\":[],\"ret\":0}\n"
                 "    B: {\"note\":\"\\u009b2J\"}\n",
         ""},
    };
}

TEST(KorvaSimDiffTest, TellsTheFirstDifferenceCallByCall) {
    // Each case gets a directory of its own, so no file is carried over from the one before. Both
    // outputs are compared in full, down to the column of the markers.
    for (const DiffCase& c : DiffCases()) {
        TempDir dir;
        std::ofstream(dir.path() / "a.jsonl") << c.a.value_or(Trace());
        std::ofstream(dir.path() / "b.jsonl") << c.b;
        ToolRun r = RunTool("diff a.jsonl b.jsonl", dir.path());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(KorvaSimDiffTest, WhatIsNoFileOrNoLineIsBadInput) {
    TempDir dir;
    std::ofstream(dir.path() / "a.jsonl") << Trace();
    // A line past the longest a trace may have.
    std::ofstream(dir.path() / "long.jsonl") << kTraceHeader << std::string((1u << 20) + 1, ' ');
    // /dev/zero gives bytes for ever and no newline, so it too has to be stopped by the limit on a
    // line. Only the start of each message is checked, since the reasons differ.
    for (const char* args : {"diff a.jsonl", "diff a.jsonl nowhere.jsonl", "diff a.jsonl .",
                             "diff a.jsonl long.jsonl", "diff a.jsonl /dev/zero"}) {
        ToolRun r = RunTool(args, dir.path());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err.rfind("korva-sim: ", 0), 0u) << args << ": " << r.err;
    }
}

// Two real sessions with different seeds: the first draw that differs.
TEST(KorvaSimDiffTest, FindsWhereTwoSeedsPartInARealSession) {
    TempDir dir;
    std::string scenario = (kScenarios / "ground-slam.json").string();
    // The two runs differ in their seed alone, so the calls up to the first random draw are the
    // same and the traces must part at a draw.
    ASSERT_EQ(RunTool("run " + scenario + " --trace a.jsonl", dir.path()).status, 0);
    ASSERT_EQ(RunTool("run " + scenario + " --trace b.jsonl --seed 2", dir.path()).status, 0);
    ToolRun same = RunTool("diff a.jsonl a.jsonl", dir.path());
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out.rfind("the traces are the same: ", 0), 0u) << same.out;
    ToolRun r = RunTool("diff a.jsonl b.jsonl", dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    // A different seed in the header does not end the comparison: the output has to name it and go
    // on to the first call that differs.
    EXPECT_NE(r.out.find("the headers differ: seed is 1 in A and 2 in B\n"), std::string::npos);
    EXPECT_NE(r.out.find(": out value 1 is "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  A   "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GenerateRandom"), std::string::npos) << r.out;
}

//-----------------------------------------------------------------------------
// Chaos
//-----------------------------------------------------------------------------

class ChaosSeedTest : public ::testing::TestWithParam<std::uint64_t> {};

// Plays 20000 frames in which the game's answers are drawn by the seed. The number of frames shows
// that the run was not cut short. More answers than frames shows that the plug-in kept asking,
// since a run in which it sat idle would also be free of faults.
TEST_P(ChaosSeedTest, ThePlugInGetsThroughWithoutAFault) {
    sim::ChaosOptions o = KorvaChaosOptions();
    o.seed = GetParam();
    o.frames = 20000;
    sim::ChaosResult r = sim::RunChaos(o);
    EXPECT_TRUE(r.ok) << r.fault;
    EXPECT_EQ(r.frames, 20000u);
    EXPECT_GT(r.answers, 20000u);
}

// The seeds are fixed, so a failure can be repeated by running the same one again. Another seed
// can be added here and becomes a test of its own.
INSTANTIATE_TEST_SUITE_P(Seeds, ChaosSeedTest, ::testing::Values(1, 2, 3, 5, 8, 13, 21, 34));

TEST(ChaosTest, TheSameSeedGivesTheSameTraceAndAnotherSeedAnother) {
    TempDir dir;
    // Runs one session and returns its trace as text. Each call needs a name of its own, so that a
    // trace is compared with a second run's file and not with itself.
    auto trace = [&](std::uint64_t seed, const char* name) {
        sim::ChaosOptions o = KorvaChaosOptions();
        o.seed = seed;
        o.frames = 3000;
        o.trace_path = (dir.path() / name).string();
        EXPECT_TRUE(sim::RunChaos(o).ok);
        return ReadFile(dir.path() / name);
    };
    std::string a = trace(42, "a");
    EXPECT_EQ(a, trace(42, "b"));
    EXPECT_NE(a, trace(43, "c"));
    EXPECT_NE(a.find("\"scenario\":\"chaos\",\"seed\":42"), std::string::npos);
}

// Tests the command itself, where the tests above call the function behind it. The full list of
// files shows that the trace is the only thing it writes.
TEST(ChaosTest, TheCommandRunsAndSaysSo) {
    TempDir dir;
    ToolRun r = RunTool("chaos --seed 7 --frames 2000 --trace c.jsonl", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("chaos: seed 7, 2000 frames of 33 ms"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nno fault\n"), std::string::npos);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.jsonl"});
}

// Collects what the generator gives over many rounds and looks for the values at the edges. The
// seed is fixed, so the draws are the same each time and the test cannot fail by chance; a change
// to how answers are drawn may still move a rare one out of reach.
TEST(ChaosAnswersTest, DrawsEveryKindOfAnswerThePlugInMustSurvive) {
    sim::ChaosAnswers a(1, sim::KorvaBoundaries());
    std::set<std::int32_t> players, maxes;
    std::set<std::uint32_t> handles, armours, timers;
    std::set<std::uint16_t> keys;
    std::set<bool> bools;
    bool nan = false;
    for (int i = 0; i < 20000; ++i) {
        players.insert(a.PlayerIndex());
        handles.insert(a.Handle("GetPlayerChar"));
        armours.insert(a.Armour());
        maxes.insert(a.MaxArmour());
        keys.insert(a.KeyState(101));
        timers.insert(a.Timer(1234));
        bools.insert(a.Bool("IsPlayerPlaying", true));
        // A flag is used because NaN is not equal even to itself and cannot be looked up in a set.
        // Once one has been seen, Float is no longer called, so later rounds make one draw fewer.
        nan = nan || std::isnan(a.Float("GetCharSpeed", 0.0f, 20.0f));
    }
    // The set is sorted, so its first element is the smallest: there must be an index below -1,
    // not only the usual -1 for none.
    EXPECT_TRUE(players.count(0) && players.count(-1) && *players.begin() < -1);
    // Here the last element is the largest. Handles with the top bit set turn negative when they
    // are read as signed numbers, which makes them worth drawing.
    EXPECT_TRUE(handles.count(0) && handles.count(0x80000000u) && *handles.rbegin() > 0x80000000u);
    // For each amount the armour must have been one below, exactly equal and one above, such as
    // 24, 25 and 26 for 25. This is where a comparison that is off by one would go wrong.
    for (std::uint32_t cost : {2u, 5u, 15u, 20u, 25u, 30u, 50u, 100u}) {
        EXPECT_TRUE(armours.count(cost - 1) && armours.count(cost) && armours.count(cost + 1))
            << cost;
        EXPECT_TRUE(maxes.count(static_cast<std::int32_t>(cost))) << cost;
    }
    // The ends of the unsigned range and the two values on either side of the sign change, where
    // an armour read as a signed number jumps from the largest to the smallest.
    for (std::uint32_t far : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(armours.count(far)) << far;
    }
    EXPECT_TRUE(maxes.count(-1) && maxes.count(std::numeric_limits<std::int32_t>::min()));
    // In a key state the top bit means down and the lowest one means toggled. The list has a key
    // that is down with each setting of the low bit, one that is up with each, and the top bit
    // alone, so code that tests for a single exact value is caught.
    for (std::uint16_t k : {0xFF80, 0xFF81, 0x0000, 0x0001, 0x8000}) {
        EXPECT_TRUE(keys.count(k)) << k;
    }
    // 1234 is the value passed to Timer in the loop, so the answers must include it unchanged. The
    // largest unsigned number is there for arithmetic that wraps.
    for (std::uint32_t t : {1000u, 1001u, 2000u, 4000u, 1234u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(timers.count(t)) << t;
    }
    // Both true and false must have been drawn, although the call passes true.
    EXPECT_EQ(bools.size(), 2u);
    EXPECT_TRUE(nan);
}

} // namespace
} // namespace korva_test
