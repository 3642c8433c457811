// PassiveAnimSpeedTest.cpp - the animation speed boost: which speeds every
// kind of frame sets, in what order, and that every qualifying frame sets all
// of them again.

#include "support/PassiveFixture.h"

#include <bit>
#include <map>
#include <set>

namespace korva_test {
namespace {

// One animation group and the names whose speed is set in it. The order of the names counts as
// much as their presence, because the grounded-pass test compares the trace with these lists
// position by position.
struct AnimTable {
    const char* group;
    std::vector<const char*> names;
};

// The eleven tables in the order they are applied: the first three in every
// frame on foot, the other eight only on the ground.
const std::vector<AnimTable> kTables = {
    {"JUMP_STD",
     {"JUMP_LAND_R", "JUMP_ON_SPOT", "JUMP_LAND_L", "JUMP_INAIR_R", "JUMP_LAND_SQUAT",
      "JUMP_TAKEOFF_R", "JUMP_TAKEOFF_L", "JUMP_LAND_ROLL", "JUMP_INAIR_L"}},
    {"SWIMMING",
     {"SPRINT", "RUN", "WALK_TURN_R", "RUNSTART_FWD", "SPRINT_TURN_R", "RSTOP_R", "WSTOP_R",
      "RUN_TURN_R", "WALK_STRAFE_L", "SPRINT_TURN_L", "IDLE", "WALK_TURN_L", "WALK",
      "WALK_STRAFE_B", "WSTART", "WSTOP_L", "RUN_TURN_L", "RSTOP_L", "WALK_STRAFE_R"}},
    {"CLIMB_STD",
     {"LADDER_CLIMB_DOWN",
      "LADDER_CLIMB_RUN",
      "FALL_FALL",
      "LADDER_CLIMB",
      "WAIST_TO_VAULT_SHALLOW",
      "WAIST_TO_STAND_UNARMED",
      "FALL_LAND",
      "VAULT_TO_STAND_RIFLE_R",
      "HANG_TO_WAIST",
      "HANG_DROP_RIFLE",
      "LADDER_JUMPOFF",
      "LADDER_IDLE_AMBIENT",
      "WAIST_TO_STAND_RIFLE",
      "LADDER_GETOFF_TOP",
      "FALL_BACK",
      "LADDER_IDLE",
      "VAULT_START_R",
      "SHIMMY_R",
      "SHIMMY_L",
      "CLIMB_IDLE",
      "VAULT_END",
      "VAULT_TO_STAND_RIFLE",
      "LANDING_WAIST_HEIGHT",
      "VAULT_TO_STAND_UNARMED_R",
      "LADDER_GETON",
      "VAULT_END_R",
      "VAULT_START",
      "FALL_FRONT",
      "LANDING_STRETCH_HEIGHT",
      "LADDER_CLIMB_DOWN_RUN",
      "VAULT_TO_STAND_UNARMED",
      "HANG_DROP_UNARMED",
      "VAULT_START_STANDING",
      "LADDER_GETON_TOPB",
      "FALL_COLLAPSE",
      "LANDING_HEAD_HEIGHT",
      "WAIST_TO_VAULT",
      "CLIMB_JUMP",
      "FALL_GLIDE",
      "WAIST_TO_HANG",
      "LADDER_GETON_TOP",
      "LADDER_SLIDE",
      "VAULT_START_STANDING_R"}},
    {"GET_UP_BACK", {"GET_UP_NORMAL", "GET_UP_SLOW", "GET_UP_FAST"}},
    {"GET_UP", {"GET_UP_NORMAL", "GET_UP_SLOW", "GET_UP_INJURED", "GET_UP_FAST"}},
    {"MELEE_PLAYER_GROUND",
     {"GROUND_ATTACK_D_RECOIL", "GROUND_ATTACK_D", "GROUND_ATTACK_C", "GROUND_ATTACK_B",
      "GROUND_ATTACK_C_RECOIL"}},
    {"MELEE_UNARMED_BASE",
     {"HIT_CROSS_R", "HIT_LOW_KICK", "CROSS_R_RECOIL", "LOW_KICK_R", "JAB_RECOIL", "STUN_PUNCH",
      "HIT_LEFT", "HIT_RIGHT", "LOW_KICK_RECOIL", "HIT_JAB", "GROUND_ATTACK_A", "HIT_BACK",
      "CROSS_R", "HIT_MELEE_GUN", "BLOCK", "PARTIAL_PUNCH_R", "JAB"}},
    {"MOVE_CROUCH",
     {"RUN", "WALK_TURN_R", "RSTOP_R", "WSTOP_R", "CROUCHIDLE2IDLE", "RUN_TURN_R", "IDLE",
      "WALK_TURN_L", "TURN_360_R", "WALK", "WSTART", "IDLE2CROUCHIDLE", "WSTOP_L", "TURN_360_L",
      "RUN_TURN_L2", "RUN_TURN_L", "RSTOP_L", "RUN_TURN_R2"}},
    {"PED",
     {"OPEN_DOOR_SHOVE",
      "OPEN_DOOR_R_ALT",
      "FUCK_U",
      "HIT_WALL",
      "OPEN_DOOR",
      "HAIL_TAXI",
      "RUN_OPEN_DOOR_ALT",
      "IDLE_TIRED",
      "RUN_OPEN_DOOR_R",
      "MCIVI_FLAGTAXI_IN",
      "SEARCHPED_INTRO",
      "CELLPHONE_TEXT",
      "CELLPHONE_IN",
      "OPEN_DOOR_R",
      "HANDSUP",
      "DUCK_COWER",
      "SEARCHPED_LOOP",
      "RUN_OPEN_DOOR",
      "PLEAD",
      "SWIM_IDLE",
      "HELMET_OFF",
      "RUN_OPEN_DOOR_R_ALT",
      "OPEN_DOOR_ALT",
      "RUN_OPEN_DOOR_SHOVE",
      "NM_MELEE"}},
    {"MELEE_PLAYER_UNARMED",
     {"FIGHT_INTRO_03",
      "LOWBLOW_L",
      "ELBOW_L_RECOIL",
      "LOWBLOW_R",
      "LOWBLOW_R_RECOIL",
      "UPPERCUT_L_RECOIL",
      "STUN_A",
      "ELBOW_R_RECOIL",
      "HOOK_L_LONG",
      "HOOK_L_LONG_RECOIL",
      "HEADBUTT_RECOIL",
      "HOOK_R_LONG_RECOIL",
      "UPPERCUT_R",
      "TAUNT_03",
      "FIGHT_INTRO_04",
      "UPPERCUT_R_RECOIL",
      "HOOK_L",
      "LOWBLOW_L_RECOIL",
      "KNEE",
      "HOOK_R_LONG",
      "ELBOW_L",
      "ELBOW_R",
      "HOOK_R_RECOIL",
      "HOOK_L_RECOIL",
      "UPPERCUT_L",
      "HEADBUTT",
      "LOW_KICK_R_LONG_RECOIL",
      "KNEE_RECOIL",
      "HOOK_R",
      "LOW_KICK_R_LONG"}},
    {"MOVE_PLAYER",
     {"RUN_TURN_180_L",
      "WALK_TURN_180_R",
      "RUN_DOWN",
      "SPRINT",
      "RUN",
      "WALK_TURN_R",
      "RUNSTART_FWD",
      "WSTART_TURN_L90",
      "RUN_STRAFE_L",
      "RUN_TURN_180_R",
      "RUNSTART_L_90",
      "WSTART_TURN_R180",
      "SPRINT_TURN_R",
      "RUNSTART_R_180",
      "WALK_DOWN",
      "RSTOP_R",
      "WSTOP_R",
      "RUN_TURN_R",
      "WALK_STRAFE_L",
      "WALK_UP",
      "RUN_UP",
      "SPRINT_TURN_L",
      "IDLE",
      "RUN_TURN_180",
      "WALK_TURN_L",
      "TURN_360_R",
      "WALK",
      "RUNSTART_R_90",
      "SPRINT_TURN_180_L",
      "SPRINT_TURN_180_R",
      "SSTOP_L",
      "WALK_STRAFE_B",
      "WALK_B",
      "WSTART_TURN_R90",
      "RUNSTART_L_180",
      "WALK_TURN_L3",
      "WALK_TURN_180_L",
      "WSTART",
      "WSTOP_L",
      "RUN_STRAFE_R",
      "TURN_360_L",
      "WALK_TURN_R2",
      "WALK_C",
      "RUN_TURN_L2",
      "RUN_TURN_L",
      "WALK_TURN_R3",
      "WALK_TURN_L2",
      "RSTOP_L",
      "RUN_STRAFE_B",
      "WSTART_TURN_L180",
      "RUN_TURN_R2",
      "WALK_STRAFE_R",
      "SSTOP_R"}},
};
// Index in kTables where the grounded tables begin. Tables 0 to 2 hold 9 + 19 + 43 = 71 names and
// tables 3 to 10 hold the other 155, so moving a table across this border changes the numbers that
// the shapes below spell out.
constexpr std::size_t kOnFootTables = 3;

// Builds the tail of a trace line from "fn" on, without the opening brace, because it is compared
// with what FromFn returns. SpeedLine("GET_UP", "GET_UP_FAST") gives
// "fn":"SetCharAnimSpeed","args":[4097,"GET_UP","GET_UP_FAST",2.0]}. The speed is matched as text,
// so it has to be traced as exactly 2.0.
std::string SpeedLine(const char* group, const char* name) {
    return std::string(R"("fn":"SetCharAnimSpeed","args":[4097,")") + group + R"(",")" + name +
           R"(",2.0]})";
}

// Takes a half-open range of table indexes, so (0, kOnFootTables) and (kOnFootTables,
// kTables.size()) join without a gap or an overlap. Equal bounds give an empty list. The end must
// not exceed kTables.size(), since the indexing is unchecked.
std::vector<std::string> SpeedLines(std::size_t from_table, std::size_t to_table) {
    std::vector<std::string> lines;
    for (std::size_t t = from_table; t < to_table; ++t) {
        for (const char* name : kTables[t].names) {
            lines.push_back(SpeedLine(kTables[t].group, name));
        }
    }
    return lines;
}

TEST(AnimTables, HoldTheListedCounts) {
    // A slip in the copy above would make every test below agree with it.
    const std::vector<std::size_t> counts = {9, 19, 43, 3, 4, 5, 17, 18, 25, 30, 53};
    // Stops the test here on a mismatch, because the loop uses the indexes of counts to read
    // kTables.
    ASSERT_EQ(kTables.size(), counts.size());
    for (std::size_t t = 0; t < counts.size(); ++t) {
        EXPECT_EQ(kTables[t].names.size(), counts[t]) << kTables[t].group;
        // The count alone would miss a name copied twice in place of another one. The set drops
        // duplicates, so its size equals the count just when the names differ. A doubled name
        // would also upset the later test that expects one set per pass.
        std::set<std::string> unique(kTables[t].names.begin(), kTables[t].names.end());
        EXPECT_EQ(unique.size(), counts[t]) << kTables[t].group << " names a speed twice";
    }
    EXPECT_EQ(SpeedLines(0, kOnFootTables).size(), 71u);
    EXPECT_EQ(SpeedLines(kOnFootTables, kTables.size()).size(), 155u);
}

// One whole pass on the ground, from the car test to the closing wait: the
// 71 on-foot speeds, the air and water tests, the 155 grounded speeds, the
// keypad, the jump boost's three looks, Wait(0).
TEST_F(PassiveTest, AGroundedPassSetsEverySpeedInTableOrder) {
    // Runs a few frames beyond kSteadyMs so that the pass examined there has room to reach its
    // closing Wait.
    RunUntil(kSteadyMs + 5 * kFrameLengthMs);
    Pass pass = PassAt(Passes(), kSteadyMs);
    std::vector<std::string> got;
    bool from_car_test = false;
    for (const Call& c : pass.calls) {
        // Once true this stays true, which drops whatever the pass called before the car test. It
        // is updated before the check below, so the car test itself becomes got[0]. If that call
        // never comes, got stays empty and the size check fails.
        from_car_test = from_car_test || c.fn == "IsCharInAnyCar";
        if (from_car_test) {
            got.push_back(FromFn(c));
        }
    }

    std::vector<std::string> want = {R"("fn":"IsCharInAnyCar","args":[4097],"ret":false})"};
    for (const std::string& s : SpeedLines(0, kOnFootTables)) {
        want.push_back(s);
    }
    want.push_back(R"("fn":"IsCharInAir","args":[4097],"ret":false})");
    want.push_back(R"("fn":"IsCharInWater","args":[4097],"ret":false})");
    for (const std::string& s : SpeedLines(kOnFootTables, kTables.size())) {
        want.push_back(s);
    }
    // The keys are expected in exactly this order, and a result of 0 from GetKeyState means the
    // key is neither down nor toggled.
    for (int vk : {101, 105, 104, 103, 102, 99, 98}) {
        want.push_back(R"("fn":"GetKeyState","args":[)" + std::to_string(vk) + R"(],"ret":0})");
    }
    // This is the order in which the jump boost asks, which differs from the order of the same
    // names in the JUMP_STD table.
    for (const char* name : {"JUMP_INAIR_R", "JUMP_INAIR_L", "JUMP_ON_SPOT"}) {
        want.push_back(R"("fn":"IsCharPlayingAnim","args":[4097,"JUMP_STD",")" + std::string(name) +
                       R"("],"ret":false})");
    }
    want.push_back(R"("fn":"Wait","args":[0]})");

    // Must come before the loop, which reads got at the indexes of want. The sum is 1 + 71 + 2 +
    // 155 + 7 + 3 + 1 = 240 calls.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "call " << i << " from the car test";
    }
}

// The speed calls of a pass, in runs, with the air and water tests between
// them: "71 air=false water=false 155".
std::string Shape(const Pass& pass) {
    // Holds counts and test results only, not names or speeds, so two passes that set different
    // names in equal numbers have the same shape. A pass with no speed calls and no air or water
    // test gives an empty string.
    std::string shape;
    // Speed calls counted since the last air or water test and not yet written out. Calls of other
    // kinds do not end a run.
    std::size_t run = 0;
    auto put = [&shape](const std::string& s) { shape += (shape.empty() ? "" : " ") + s; };
    for (const Call& c : pass.calls) {
        if (c.fn == "SetCharAnimSpeed") {
            ++run;
            continue;
        }
        if (c.fn == "IsCharInAir" || c.fn == "IsCharInWater") {
            // The pending count is written before the test's result, so the text keeps the order
            // of the calls. A zero is left out, which is why two tests in a row read "air=false
            // water=false" with nothing between them.
            if (run != 0) {
                put(std::to_string(run));
                run = 0;
            }
            put(std::string(c.fn == "IsCharInAir" ? "air=" : "water=") + c.ret.dump());
        }
    }
    // Writes the run that no test follows, such as the 155 grounded speeds. Without this a
    // grounded pass would end at "water=false".
    if (run != 0) {
        put(std::to_string(run));
    }
    return shape;
}

// One row of the table below: script puts the change on the timeline at t_ms, and shape is what
// Shape must return for the passes after it. Since script is a plain function pointer, the lambdas
// in the rows cannot capture anything.
struct FrameKind {
    const char* name;
    void (*script)(sim::Timeline&, std::uint64_t t_ms);
    const char* shape;
    std::size_t jump_looks; // the jump boost's IsCharPlayingAnim calls: it runs on foot only
};

// GoogleTest finds this through the namespace of FrameKind and uses it in failure messages.
// Without it the parameter would be printed as raw bytes.
void PrintTo(const FrameKind& k, std::ostream* os) {
    *os << k.name;
}

// Has to lie after kSteadyMs, because the pass there is taken as the state before the change.
constexpr std::uint64_t kChangeMs = 10500;

// In the air the pass stops after "air=true": the water test is not made. In the water both tests
// are made, and the 155 grounded speeds are still left out. An empty shape means that not even the
// 71 on-foot speeds or the air test took place. The fall from 100.0f outlasts the passes looked
// at, as one from 20.0f already takes about two seconds.
const FrameKind kFrameKinds[] = {
    {"OnTheGround", [](sim::Timeline&, std::uint64_t) {}, "71 air=false water=false 155", 3},
    {"InTheAir", [](sim::Timeline& tl, std::uint64_t t) { FallAt(tl, t, 100.0f); }, "71 air=true",
     3},
    {"InTheWater", [](sim::Timeline& tl, std::uint64_t t) { SetInWaterAt(tl, t, true); },
     "71 air=false water=true", 3},
    {"InACar", [](sim::Timeline& tl, std::uint64_t t) { EnterCarAt(tl, t); }, "", 0},
    {"InATaxi", [](sim::Timeline& tl, std::uint64_t t) { EnterCarAt(tl, t, true); }, "", 0},
    {"WithoutControl", [](sim::Timeline& tl, std::uint64_t t) { LoseControlAt(tl, t); }, "", 0},
    {"Dead", [](sim::Timeline& tl, std::uint64_t t) { DieAt(tl, t); }, "", 0},
    {"BeingArrested", [](sim::Timeline& tl, std::uint64_t t) { ArrestAt(tl, t); }, "", 0},
    {"NoPlayer", [](sim::Timeline& tl, std::uint64_t t) { SetPlayerIndexAt(tl, t, -1); }, "", 0},
    {"NotPlaying", [](sim::Timeline& tl, std::uint64_t t) { SetPlayingAt(tl, t, false); }, "", 0},
    {"NoCharacter", [](sim::Timeline& tl, std::uint64_t t) { SetHasCharAt(tl, t, false); }, "", 0},
};

// Joins the fixture with the parameter interface, as TEST_P needs. GoogleTest makes a new fixture
// object for each row, so the change scripted for one kind does not carry over to the next.
class FrameKindTest : public PassiveTest, public ::testing::WithParamInterface<FrameKind> {};

TEST_P(FrameKindTest, SetsTheSpeedsOfItsKind) {
    const FrameKind& kind = GetParam();
    // The change is placed on the timeline before the host runs, so it is already waiting when its
    // time comes.
    kind.script(timeline(), kChangeMs);
    RunUntil(kChangeMs + 1000);
    std::vector<Pass> passes = Passes();
    // Ground frames before the change, so a kind that sets nothing is told
    // from a boost that never ran at all.
    EXPECT_EQ(Shape(PassAt(passes, kSteadyMs)), "71 air=false water=false 155");
    std::vector<Pass> after = PassesFrom(passes, FrameAt(kChangeMs));
    // Guards the indexing below, and keeps a run that stopped at the change from passing with
    // nothing checked.
    ASSERT_GE(after.size(), 3u);
    // Three passes in a row show that the kind keeps its shape, not just that the first frame
    // after the change has it.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Shape(after[i]), kind.shape) << "pass at " << after[i].t_ms << " ms";
        // Shape ignores these calls, so they are counted apart. They tell the jump boost's
        // condition from the grounded one: in the air and in the water the 155 speeds are gone but
        // the three looks remain.
        EXPECT_EQ(Only(after[i].calls, "IsCharPlayingAnim").size(), kind.jump_looks)
            << "pass at " << after[i].t_ms << " ms";
    }
}

// Names the cases after their rows, so a failure reads OnTheGround or InACar instead of a number.
// GoogleTest requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Passive, FrameKindTest, ::testing::ValuesIn(kFrameKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// No memory of what was set: after a stretch on the ground, in the air and
// on the ground again, every on-foot speed has been set once in every pass on
// foot and every grounded speed once in every pass on the ground, all 2.0.
TEST_F(PassiveTest, EveryQualifyingPassSetsEverySpeedAgain) {
    FallAt(timeline(), 11000, 20.0f); // about two seconds in the air
    RunUntil(15000);

    std::uint64_t on_foot = 0;
    std::uint64_t grounded = 0;
    for (const Pass& pass : Passes()) {
        std::string shape = Shape(pass);
        // A prefix test: rfind from position 0 can match only at the start. Both "71 air=true" and
        // the full grounded shape count here, so on_foot includes the passes that grounded counts
        // too.
        on_foot += shape.rfind("71 ", 0) == 0;
        grounded += shape == "71 air=false water=false 155";
    }
    // Keeps the comparison of counts below from holding trivially, as it would if hardly any pass
    // had set a speed.
    ASSERT_GT(grounded, 50u);
    ASSERT_GT(on_foot, grounded + 30) << "the fall should have given passes in the air";

    const sim::AnimSpeedTable& speeds = world().player_char().anim_speeds;
    // 71 + 155 = 226 pairs of group and name. Together with the lookups below, which must find
    // each listed pair, this size leaves no room for an extra entry.
    EXPECT_EQ(speeds.entries().size(), 226u) << "a speed of something outside the tables";
    for (std::size_t t = 0; t < kTables.size(); ++t) {
        // Tables 0 to 2 are applied in the air as well, so their names must have been set in more
        // passes than those of the grounded tables.
        std::uint64_t want_sets = t < kOnFootTables ? on_foot : grounded;
        for (const char* name : kTables[t].names) {
            const sim::AnimSpeedTable::Entry* e = speeds.Find(kTables[t].group, name);
            ASSERT_NE(e, nullptr) << kTables[t].group << "/" << name;
            // Comparing the bits asks for exactly 2.0f, with no tolerance for a value that is
            // merely close.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(e->speed), std::bit_cast<std::uint32_t>(2.0f))
                << kTables[t].group << "/" << name;
            // An exact count fails both ways: when a pass skips a speed because it is already set,
            // and when a pass sets it twice.
            EXPECT_EQ(e->sets, want_sets) << kTables[t].group << "/" << name;
        }
    }
}

// The groups are listed in the order of kTables, because they are compared with the order of the
// calls.
struct SharedName {
    const char* name;
    std::vector<std::string> grounded_groups; // in a pass on the ground
    std::vector<std::string> air_groups;      // in a pass in the air
};

// RUN stands in tables 1, 7 and 10, so a pass on the ground sets it three times, while one in the
// air stops after table 2 and sets it for SWIMMING alone. The two get-up names stand in tables 3
// and 4 and are not set in the air at all. The rows are a sample: WALK, for one, is shared as
// well.
const SharedName kSharedNames[] = {
    {"RUN", {"SWIMMING", "MOVE_CROUCH", "MOVE_PLAYER"}, {"SWIMMING"}},
    {"IDLE", {"SWIMMING", "MOVE_CROUCH", "MOVE_PLAYER"}, {"SWIMMING"}},
    {"SPRINT", {"SWIMMING", "MOVE_PLAYER"}, {"SWIMMING"}},
    {"GET_UP_NORMAL", {"GET_UP_BACK", "GET_UP"}, {}},
    {"GET_UP_FAST", {"GET_UP_BACK", "GET_UP"}, {}},
};

// Keeps the calls in order and keeps repeats, so a table applied twice would show its group twice.
std::vector<std::string> GroupsSetFor(const Pass& pass, const std::string& name) {
    std::vector<std::string> groups;
    for (const Call& c : Only(pass.calls, "SetCharAnimSpeed")) {
        // The arguments are the character, the group and the name, as in SpeedLine. The whole name
        // must match, so "RUN" does not pick up "RUN_UP".
        if (c.args[2] == name) {
            groups.push_back(c.args[1]);
        }
    }
    return groups;
}

// A name that stands in several tables is set once for each, with that
// table's group, and only for the tables the pass applies.
TEST_F(PassiveTest, ANameInSeveralTablesIsSetOncePerTable) {
    FallAt(timeline(), 11000, 100.0f);
    RunUntil(11500);
    std::vector<Pass> passes = Passes();
    Pass ground = PassAt(passes, kSteadyMs);
    // Takes the second pass from the start of the fall. at() throws if there are fewer, which
    // fails the test instead of reading past the end.
    Pass air = PassesFrom(passes, FrameAt(11000)).at(1);
    // Makes sure the chosen pass really is one in the air before its groups are compared; a pass
    // on the ground would make the air lists meaningless.
    ASSERT_EQ(Shape(air), "71 air=true");
    for (const SharedName& s : kSharedNames) {
        EXPECT_EQ(GroupsSetFor(ground, s.name), s.grounded_groups) << s.name << " on the ground";
        EXPECT_EQ(GroupsSetFor(air, s.name), s.air_groups) << s.name << " in the air";
    }
}

} // namespace
} // namespace korva_test
