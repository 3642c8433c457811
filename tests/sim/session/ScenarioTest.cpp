// Scenario files: what they may say, what they do to the world, and how bad
// input is refused.

#include "support/HostFixture.h"
#include "support/KorvaRun.h"
#include "support/TempDir.h"

#include "session/JsonSource.h"
#include "session/Scenario.h"
#include "session/ScenarioSteps.h"
#include "session/ScenarioWriter.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"
#include "world/KeyNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace korva_test {
namespace {

sim::Scenario Parse(const std::string& text) {
    sim::ScenarioRead r = sim::ParseScenario(text, "test.json");
    EXPECT_TRUE(r.scenario) << r.error.Text();
    return r.scenario ? *r.scenario : sim::Scenario{};
}

//-----------------------------------------------------------------------------
// Bad input
//-----------------------------------------------------------------------------

using namespace std::string_view_literals;

struct BadCase {
    const char* name;
    std::string_view text; // may hold NUL bytes
    int line;
    int column; // 0: not checked
    const char* says;
};

const BadCase kBadCases[] = {
    {"MissingComma", "{\n  \"seed\": 1\n  \"frame_ms\": 33\n}\n", 3, 3, "malformed JSON"},
    {"TrailingComma", "{\n  \"seed\": 1,\n}\n", 3, 1, "malformed JSON"},
    {"Empty", "", 1, 1, "malformed JSON"},
    {"GarbageAfter", "{}\nx\n", 2, 1, "malformed JSON"},
    {"NotAnObject", "[1, 2]\n", 1, 1, "a scenario must be a JSON object"},
    {"UnknownTopMember", "{\n  \"seed\": 1,\n  \"sead\": 2\n}\n", 3, 3, "unknown member \"sead\""},
    {"DuplicateMember", "{\n  \"seed\": 1,\n  \"seed\": 2\n}\n", 3, 3, "duplicate member \"seed\""},
    {"FrameOfZero", "{\n  \"frame_ms\": 0\n}\n", 2, 3, "\"frame_ms\" must be between 1 and 1000"},
    {"FrameAsText", "{\n  \"frame_ms\": \"33\"\n}\n", 2, 3, "must be a whole number"},
    {"UnknownWorldMember", "{\n  \"world\": {\n    \"armour\": 5,\n    \"amour\": 5\n  }\n}\n", 4,
     5, "unknown member \"amour\" in \"world\""},
    {"BoxTurnedRound",
     "{\n  \"world\": {\n    \"ground_areas\": [\n      {\"x0\": 5, \"y0\": 0, \"x1\": 1, \"y1\": "
     "1, "
     "\"z\": 0}\n    ]\n  }\n}\n",
     4, 7, "x0 <= x1"},
    {"AnimWithoutGroup",
     "{\n  \"world\": {\n    \"anim_duration_ms\": {\"HANDSUP\": 100}\n  }\n}\n", 3, 26,
     "\"GROUP/NAME\""},
    {"PositionOffTheMap", "{\n  \"world\": {\n    \"position\": [0, 1e300, 0]\n  }\n}\n", 3, 5,
     "\"position\" must lie between -1e+06 and 1e+06, not 1e+300"},
    {"EventsNotAList", "{\n  \"events\": {}\n}\n", 2, 3, "\"events\" must be an array"},
    {"EventNotAnObject", "{\n  \"events\": [\n    12\n  ]\n}\n", 3, 0,
     "an event must be a JSON object"},
    {"EventWithoutDo", "{\n  \"events\": [\n    {\"at_ms\": 5}\n  ]\n}\n", 3, 5, "needs \"do\""},
    {"UnknownEvent", "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"jmup\"}\n  ]\n}\n", 3, 18,
     "unknown event \"jmup\""},
    {"UnknownEventMember",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"tap\", \"key\": \"NUMPAD5\", \"for\": 9}\n  "
     "]\n}\n",
     3, 49, "unknown member \"for\" in a \"tap\" event"},
    {"TimeAsText", "{\n  \"events\": [\n    {\"at_ms\": \"5\", \"do\": \"die\"}\n  ]\n}\n", 3, 6,
     "\"at_ms\" must be a whole number of milliseconds, not a string"},
    {"TimeWithFraction", "{\n  \"events\": [\n    {\"at_ms\": 5.5, \"do\": \"die\"}\n  ]\n}\n", 3,
     6, "must be a whole number"},
    {"NegativeTime", "{\n  \"events\": [\n    {\"at_ms\": -5, \"do\": \"die\"}\n  ]\n}\n", 3, 6,
     "\"at_ms\" must be 0 or more"},
    {"TimesOutOfOrder",
     "{\n  \"events\": [\n    {\"at_ms\": 500, \"do\": \"die\"},\n    {\"at_ms\": 400, \"do\": "
     "\"respawn\"}\n  ]\n}\n",
     4, 6, "time order: this one at 400 ms follows one at 500 ms (line 3)"},
    {"AfterTheEnd",
     "{\n  \"duration_ms\": 1000,\n  \"events\": [\n    {\"at_ms\": 2000, \"do\": \"die\"}\n  "
     "]\n}\n",
     4, 6, "after the session's end"},
    {"UnknownKey",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"press\", \"key\": \"NUMPAD10\"}\n  ]\n}\n",
     3, 33, "unknown key name \"NUMPAD10\""},
    {"KeyAsNumber",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"press\", \"key\": 101}\n  ]\n}\n", 3, 33,
     "\"key\" must be a string"},
    {"HoldWithoutLength",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"hold\", \"key\": \"NUMPAD5\"}\n  ]\n}\n", 3,
     5, "needs the member \"for_ms\""},
    {"ReleaseNeverPressed",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"release\", \"key\": \"NUMPAD5\"}\n  ]\n}\n",
     3, 5, "release of NUMPAD5 at 5 ms, which is not held (it was never pressed)"},
    {"ReleaseTwice",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"press\", \"key\": \"NUMPAD5\"},\n    "
     "{\"at_ms\": 9, \"do\": \"release\", \"key\": \"NUMPAD5\"},\n    {\"at_ms\": 12, \"do\": "
     "\"release\", \"key\": \"NUMPAD5\"}\n  ]\n}\n",
     5, 5, "not held (line 4 let it go)"},
    {"PressWhileHeld",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"press\", \"key\": \"NUMPAD9\"},\n    "
     "{\"at_ms\": 9, \"do\": \"tap\", \"key\": \"NUMPAD9\"}\n  ]\n}\n",
     4, 5, "NUMPAD9 is pressed at 9 ms while it is still held"},
    {"OverlappingHolds",
     "{\n  \"events\": [\n    {\"at_ms\": 1000, \"do\": \"hold\", \"key\": \"NUMPAD6\", "
     "\"for_ms\": 500},\n    {\"at_ms\": 1200, \"do\": \"hold\", \"key\": \"NUMPAD6\", \"for_ms\": "
     "500}\n  ]\n}\n",
     4, 5, "line 3 holds it from 1000 ms to 1500 ms"},
    {"RespawnAlive", "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"respawn\"}\n  ]\n}\n", 3, 5,
     "neither dead nor being arrested"},
    {"DieTwice",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"die\"},\n    {\"at_ms\": 9, \"do\": "
     "\"die\"}\n  ]\n}\n",
     4, 5, "dead already (since line 3)"},
    {"LeaveCarOnFoot", "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"leave_car\"}\n  ]\n}\n", 3,
     5, "without being in one"},
    {"JumpFromCar",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"enter_car\"},\n    {\"at_ms\": 9, \"do\": "
     "\"jump\", \"kind\": \"running\"}\n  ]\n}\n",
     4, 5, "a jump from inside a car"},
    {"JumpOfNoKind",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"jump\", \"kind\": \"flying\"}\n  ]\n}\n", 3,
     32, "\"running\" or \"standing\""},
    {"DrawsNotAList",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"draws\", \"values\": 3}\n  ]\n}\n", 3, 33,
     "\"values\" must be an array of 1 to 10000 numbers"},
    {"DrawsEmpty",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"draws\", \"values\": []}\n  ]\n}\n", 3, 33,
     "\"values\" must be an array of 1 to 10000 numbers"},
    {"DrawOfText",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"draws\", \"values\": [1, \"2\"]}\n  "
     "]\n}\n",
     3, 47, "a draw's answer must be a number, not a string"},
    {"MemberOutOfRange",
     "{\n  \"events\": [\n    {\"at_ms\": 5, \"do\": \"remove_member\", \"member\": 8}\n  ]\n}\n",
     3, 41, "between 1 and 7"},
    // NUL bytes are refused where they stand, whatever comes after them; a
    // fault before one is told first.
    {"NulAfterTheValue", "{\"name\": \"x\"}\n\0garbage"sv, 2, 1, "a NUL byte"},
    {"NulAtTheStart", "\0{}"sv, 1, 1, "a NUL byte"},
    {"NulInside", "{\n\0\"seed\": 1}"sv, 2, 1, "a NUL byte"},
    {"NulInAString", "{\"name\": \"a\0b\"}"sv, 1, 12, "a NUL byte"},
    {"FaultBeforeANul", "{\"seed\": 1 \"x\"\0}"sv, 1, 12, "malformed JSON"},
    // An escaped NUL would cut the text short wherever it went as C text.
    {"EscapedNulInAString", "{\n  \"name\": \"a\\u0000b\"\n}", 2, 11, "\\u0000 (NUL)"},
    {"EscapedNulInAName", "{\"na\\u0000me\": 1}", 1, 2, "\\u0000 (NUL)"},
    {"EscapedNulInANote", "{\"events\": [{\"at_ms\": 5, \"do\": \"die\", \"note\": \"\\u0000\"}]}",
     1, 47, "\\u0000 (NUL)"},
    // Control characters from the file are shown escaped in the message.
    {"UnknownMemberOfEscapes", "{\"\\u001b[2Jx\": 1}", 1, 2,
     "unknown member \"\\u001b[2Jx\" in a scenario"},
    {"UnknownKeyOfEscapes",
     "{\"events\": [{\"at_ms\": 5, \"do\": \"tap\", \"key\": \"\\u0007\\r\"}]}", 1, 39,
     "unknown key name \"\\u0007\\u000d\""},
    {"NumberOverflow", "{\n  \"seed\": 1e999\n}", 2, 11, "number overflow parsing '1e999'"},
    {"DuplicateGroup",
     "{\"world\": {\"anim_load_delay_by_group\": {\"A\": 1,\n  \"B\": 2, \"A\": 3}}}", 2, 11,
     "duplicate member \"A\""},
    // The game gives the player one index for the session.
    {"PlayerIndexChanges",
     "{\"events\": [\n  {\"at_ms\": 0, \"do\": \"player\", \"index\": 2},\n  {\"at_ms\": "
     "5000, \"do\": \"player\", \"index\": 3}\n]}",
     3, 35, "the player's index changes from 2 to 3 at 5000 ms, while the session runs"},
};

class BadScenarioTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenarioTest, IsRefusedWithTheFileLineColumnAndTheFault) {
    const BadCase& c = GetParam();
    sim::ScenarioRead r = sim::ParseScenario(c.text, "bad.json");
    ASSERT_FALSE(r.scenario) << "accepted: " << c.text;
    EXPECT_EQ(r.error.file, "bad.json");
    EXPECT_EQ(r.error.line, c.line) << r.error.Text();
    if (c.column != 0) {
        EXPECT_EQ(r.error.column, c.column) << r.error.Text();
    }
    EXPECT_NE(r.error.message.find(c.says), std::string::npos) << r.error.Text();
    std::string where = "bad.json:" + std::to_string(c.line) + ":";
    EXPECT_EQ(r.error.Text().rfind(where, 0), 0u) << r.error.Text();
    // The JSON library's own names stay out of it, and nothing in it acts
    // on a terminal.
    EXPECT_EQ(r.error.message.find("json.exception"), std::string::npos) << r.error.Text();
    for (char ch : r.error.Text()) {
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << r.error.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadScenarioTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What cannot be a scenario file is refused for what it is, with no line,
// and an input without an end is given up on at the size limit.
TEST(ScenarioFileTest, WhatIsNoScenarioFileIsNamedForWhatItIs) {
    TempDir dir;
    const std::string big = (dir.path() / "big.json").string();
    {
        // Sound JSON, one byte over the limit.
        std::ofstream out(big, std::ios::binary);
        out << "{\"description\": \"" << std::string(sim::kMaxScenarioBytes - 18, 'x') << "\"}";
    }
    ASSERT_EQ(std::filesystem::file_size(big), sim::kMaxScenarioBytes + 1);
    const std::string full = (dir.path() / "full.json").string();
    {
        std::ofstream out(full, std::ios::binary);
        out << "{\"description\": \"" << std::string(sim::kMaxScenarioBytes - 19, 'x') << "\"}";
    }
    // At the limit it reads.
    EXPECT_TRUE(sim::ReadScenarioFile(full).scenario);
    const std::string fifo = (dir.path() / "endless.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never stops, until the reader gives up and its writes
    // fail.
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string block(4096, ' ');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    });
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"/nonexistent/korva.json", ": cannot open: No such file or directory"},
        {dir.path().string(), ": is a directory, not a scenario file"},
        {big, ": larger than 4 MiB, the most a scenario file may hold"},
        {"/dev/zero", ": larger than 4 MiB, the most a scenario file may hold"},
        {fifo, ": larger than 4 MiB, the most a scenario file may hold"},
    };
    for (const Case& c : cases) {
        sim::ScenarioRead r = sim::ReadScenarioFile(c.path);
        ASSERT_FALSE(r.scenario) << c.path;
        EXPECT_EQ(r.error.line, 0) << r.error.Text();
        EXPECT_EQ(r.error.Text(), c.path + c.says);
    }
    writer.join();
    std::signal(SIGPIPE, old_pipe);
}

//-----------------------------------------------------------------------------
// Sound input
//-----------------------------------------------------------------------------

TEST(ScenarioParseTest, TakesItsValuesAndExpandsHoldsAndTogglesIntoTimedEvents) {
    sim::Scenario s = Parse(R"({
      "name": "n", "description": "d", "seed": 9, "frame_ms": 20, "duration_ms": 30000,
      "events": [
        {"at_ms": 11000, "do": "hold", "key": "VK_NUMPAD5", "for_ms": 400, "note": "a note"},
        {"at_ms": 11000, "do": "aim", "for_ms": 100},
        {"at_ms": 11400, "do": "press", "key": "NUMPAD5"},
        {"at_ms": 12000, "do": "release", "key": "NUMPAD5"},
        {"at_ms": 12000, "do": "tap", "key": "F1"}
      ]})");
    EXPECT_EQ(s.name, "n");
    EXPECT_EQ(s.description, "d");
    EXPECT_EQ(s.seed, 9u);
    EXPECT_EQ(s.frame_ms, 20u);
    EXPECT_EQ(s.duration_ms, 30000u);
    std::vector<std::string> got;
    for (const sim::ScenarioStep& step : sim::ScenarioSteps(s)) {
        got.push_back(std::to_string(step.at_ms) + " " + step.what + " @" +
                      std::to_string(s.events[step.event].line));
    }
    // A hold's release at 11400 comes before the press at 11400 that the
    // file gives later: the key is let go and pressed again in one frame.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "11000 NUMPAD5 down (held 400 ms) @4",
                       "11000 the player aims at something @5",
                       "11100 the player stops aiming @5",
                       "11400 NUMPAD5 up @4",
                       "11400 NUMPAD5 down @6",
                       "12000 NUMPAD5 up @7",
                       "12000 F1 down (held 100 ms) @8",
                       "12100 F1 up @8",
                   }));
}

TEST(ScenarioParseTest, TheNameDefaultsToTheFileName) {
    sim::ScenarioRead r = sim::ParseScenario("{}", "dir/ground-slam.json");
    ASSERT_TRUE(r.scenario);
    EXPECT_EQ(r.scenario->name, "ground-slam");
    EXPECT_EQ(r.scenario->duration_ms, sim::kDefaultDurationMs);
}

//-----------------------------------------------------------------------------
// What the events do
//-----------------------------------------------------------------------------

class ScenarioRunTest : public HostTest {
  protected:
    void Apply(const std::string& text) {
        scenario_ = Parse(text);
        sim::ApplyScenario(scenario_, host());
    }
    sim::Scenario scenario_;
};

TEST_F(ScenarioRunTest, TheWorldBlockSetsTheWorldUpBeforeTheScript) {
    Apply(R"({"world": {
      "armour": 77, "max_armour": -3, "wanted_level": 4, "position": [1, 2, 3], "heading": 90,
      "aiming": true, "fire_burn_ms": 0, "anim_load_delay_ms": 50,
      "anim_load_delay_by_group": {"PED": 250}, "anim_duration_ms": {"PED/HANDSUP": 1500},
      "anim_default_duration_ms": 700, "shooter_delay_ms": null, "shooting_ms": 90,
      "ground_z": -2, "ground_areas": [{"x0": 0, "y0": 0, "x1": 5, "y1": 5, "z": 1}],
      "water_areas": [{"x0": 10, "y0": 10, "x1": 20, "y1": 20, "z": -1}], "gravity": 5,
      "running_speed": 3, "running_jump_vz": 2, "standing_jump_vz": 1,
      "running_jump_anim_ms": 500, "standing_jump_anim_ms": 400}})");
    const sim::World& w = world();
    EXPECT_EQ(w.player_char().armour, 77u);
    EXPECT_EQ(w.player.max_armour, -3);
    EXPECT_EQ(w.player.wanted_level, 4);
    EXPECT_FLOAT_EQ(w.player_char().pos.y, 2.0f);
    EXPECT_FLOAT_EQ(w.player_char().heading_deg, 90.0f);
    EXPECT_TRUE(w.player.targetting);
    EXPECT_EQ(w.settings.fire_burn_ms, 0u);
    EXPECT_EQ(w.settings.anim_load_delay_ms, 50u);
    EXPECT_EQ(w.settings.anim_load_delay_by_group.at("PED"), 250u);
    EXPECT_DOUBLE_EQ(w.settings.anim_duration.at("PED/HANDSUP"), 1500.0);
    EXPECT_DOUBLE_EQ(w.settings.anim_default_duration_ms, 700.0);
    EXPECT_FALSE(w.settings.shooter_delay_ms.has_value());
    EXPECT_EQ(w.settings.shooting_ms, 90u);
    EXPECT_FLOAT_EQ(w.GroundZ(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(w.GroundZ(50, 50), -2.0f);
    ASSERT_TRUE(w.WaterZ(15, 15).has_value());
    EXPECT_FLOAT_EQ(w.settings.gravity, 5.0f);
    EXPECT_FLOAT_EQ(w.settings.running_speed, 3.0f);
    EXPECT_DOUBLE_EQ(w.settings.standing_jump_anim_ms, 400.0);
}

TEST_F(ScenarioRunTest, EventsTakeEffectInTheFrameAtOrAfterTheirTime) {
    Apply(R"({"events": [
      {"at_ms": 11000, "do": "tap", "key": "NUMPAD9", "for_ms": 200},
      {"at_ms": 11000, "do": "control", "on": false, "for_ms": 500},
      {"at_ms": 11100, "do": "fade"},
      {"at_ms": 11200, "do": "enter_car", "taxi": true},
      {"at_ms": 11300, "do": "wanted", "level": 2},
      {"at_ms": 11400, "do": "armour", "value": 9},
      {"at_ms": 11400, "do": "max_armour", "value": 50},
      {"at_ms": 11500, "do": "key_state", "key": "NUMPAD2", "state": 32768},
      {"at_ms": 11500, "do": "player", "playing": false}
    ]})");
    RunUntil(10989); // the frame before 11000
    EXPECT_EQ(world().keys.Get(105), 0u);
    RunUntil(11022); // the first frame at or after 11000
    EXPECT_EQ(world().keys.Get(105) & 0xFF00, 0xFF00);
    EXPECT_FALSE(world().player.control);
    RunUntil(11220);
    EXPECT_EQ(world().keys.Get(105) & 0xFF00, 0);
    EXPECT_TRUE(world().screen_fading);
    EXPECT_NE(world().player_char().car, 0u);
    RunUntil(11550);
    EXPECT_EQ(world().player.wanted_level, 2);
    EXPECT_EQ(world().player_char().armour, 9u);
    EXPECT_EQ(world().player.max_armour, 50);
    EXPECT_EQ(world().keys.Get(98), 0x8000);
    EXPECT_FALSE(world().player.playing);
    EXPECT_TRUE(world().player.control); // its 500 ms are over
}

TEST_F(ScenarioRunTest, AWalkGoesStraightAtAnEvenPaceFacingItsWay) {
    Apply(R"({"events": [{"at_ms": 1000, "do": "walk", "x": 0, "y": 10, "for_ms": 2000}]})");
    RunUntil(2000);
    const sim::Character& me = world().player_char();
    EXPECT_NEAR(me.pos.y, 5.0f, 0.2f);
    EXPECT_FLOAT_EQ(me.heading_deg, 0.0f); // heading 0 faces +y
    EXPECT_NEAR(me.speed, 5.0f, 0.01f);
    RunUntil(3003); // the first frame at or after the walk's end
    EXPECT_FLOAT_EQ(world().player_char().pos.y, 10.0f);
    EXPECT_FLOAT_EQ(world().player_char().speed, 0.0f);
}

TEST_F(ScenarioRunTest, TheGameTakesTheNthLivingSquadMember) {
    Apply(R"({"world": {"armour": 100, "fire_burn_ms": 0},
      "events": [
        {"at_ms": 10100, "do": "tap", "key": "NUMPAD6"},
        {"at_ms": 10600, "do": "tap", "key": "NUMPAD6"},
        {"at_ms": 11500, "do": "remove_member", "member": 1, "kill": true},
        {"at_ms": 12000, "do": "remove_member", "member": 1}
    ]})");
    RunUntil(12100);
    std::vector<const sim::Character*> members;
    for (const sim::Character& c : world().chars) {
        if (c.blip != 0) {
            members.push_back(&c);
        }
    }
    ASSERT_EQ(members.size(), 2u);
    // The first is killed; then the first still living, the second, is removed.
    EXPECT_TRUE(members[0]->dead);
    EXPECT_TRUE(members[0]->exists);
    EXPECT_FALSE(members[1]->exists);
    EXPECT_TRUE(members[1]->removed_by_game);
}

TEST_F(ScenarioRunTest, ASettingsEventChangesTheWorldMidRun) {
    Apply(R"({"events": [{"at_ms": 2000, "do": "settings", "shooter_delay_ms": null,
                          "anim_duration_ms": {"PED/FUCK_U": 900}}]})");
    EXPECT_TRUE(world().settings.shooter_delay_ms.has_value());
    RunUntil(2100);
    EXPECT_FALSE(world().settings.shooter_delay_ms.has_value());
    EXPECT_DOUBLE_EQ(world().settings.anim_duration.at("PED/FUCK_U"), 900.0);
}

TEST_F(ScenarioRunTest, JumpsAndFallsPutTheCharacterInTheAir) {
    Apply(R"({"events": [
      {"at_ms": 1000, "do": "jump", "kind": "running", "speed": 2},
      {"at_ms": 4000, "do": "fall", "height_m": 20},
      {"at_ms": 8000, "do": "water"}
    ]})");
    RunUntil(1050);
    EXPECT_TRUE(world().player_char().in_air);
    RunUntil(4050);
    EXPECT_TRUE(world().player_char().in_air);
    EXPECT_GT(world().player_char().pos.z, 15.0f);
    RunUntil(7900);
    EXPECT_FALSE(world().player_char().in_air); // down from the fall
    EXPECT_EQ(world().player_char().jumps.size(), 1u);
    RunUntil(8050);
    EXPECT_TRUE(world().player_char().in_water);
}

// Where the scenario has water, the water follows the character's place:
// walking or being moved into a box of water puts it in the water, at the
// surface, and out of every box puts it back on the ground, a landing in
// the water too. Before the script's frame loop, so only the world acts.
TEST_F(ScenarioRunTest, TheWaterFollowsTheCharactersPlaceWhereTheScenarioHasWater) {
    Apply(R"({"world": {"water_areas": [{"x0": 10, "y0": 10, "x1": 20, "y1": 100, "z": -1}]},
      "events": [
        {"at_ms": 1000, "do": "walk", "x": 15, "y": 15, "for_ms": 1000},
        {"at_ms": 2500, "do": "walk", "x": 30, "y": 15, "for_ms": 1000},
        {"at_ms": 4000, "do": "move", "x": 12, "y": 12},
        {"at_ms": 4500, "do": "move", "x": 0, "y": 0},
        {"at_ms": 5000, "do": "move", "x": 15, "y": 12, "z": 0},
        {"at_ms": 5500, "do": "fall", "height_m": 5},
        {"at_ms": 7000, "do": "move", "x": 0, "y": 0}
      ]})");
    struct Seen {
        std::uint64_t at_ms;
        bool in_water;
        float z;
    };
    const Seen seen[] = {
        {900, false, 0.0f},  // on dry ground at the start
        {1300, false, 0.0f}, // walking, not there yet
        {2100, true, -1.0f}, // walked in: swimming at the surface
        {3600, false, 0.0f}, // walked out onto the ground
        {4100, true, -1.0f}, // put into the water
        {4600, false, 0.0f}, // put back on the ground
        {6900, true, -1.0f}, // fell into the water
        {7100, false, 0.0f}, // moved out after the landing in the water
    };
    for (const Seen& s : seen) {
        RunUntil(s.at_ms);
        const sim::Character& me = world().player_char();
        EXPECT_EQ(me.in_water, s.in_water) << "at " << s.at_ms << " ms";
        EXPECT_FLOAT_EQ(me.pos.z, s.z) << "at " << s.at_ms << " ms";
    }
}

// Without water areas the water events alone say where the water is.
TEST_F(ScenarioRunTest, WithoutWaterAreasAWalkLeavesTheWaterAsTheEventsSetIt) {
    Apply(R"({"events": [
      {"at_ms": 1000, "do": "water"},
      {"at_ms": 1500, "do": "walk", "x": 5, "y": 5, "for_ms": 500}
    ]})");
    RunUntil(2100);
    EXPECT_TRUE(world().player_char().in_water);
}

//-----------------------------------------------------------------------------
// One parsed scenario, played again and again
//-----------------------------------------------------------------------------

namespace fs = std::filesystem;

struct Played {
    std::string trace;
    std::string timeline;
    std::string path; // the player's way, as the report draws it
};

Played Play(const sim::Scenario& s, std::optional<std::uint32_t> frame_ms, const fs::path& trace) {
    sim::RunOptions options = KorvaRunOptions();
    options.frame_ms = frame_ms;
    options.trace_path = trace.string();
    sim::RunResult run = sim::RunSession(s, options);
    EXPECT_TRUE(run.ok) << run.fault;
    std::ifstream in(trace, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::ostringstream path;
    path << std::hexfloat;
    for (const sim::TimePos& p : run.log.path()) {
        path << p.t_ms << " " << p.x << " " << p.y << "\n";
    }
    return Played{bytes.str(), sim::TimelineText(s, run), path.str()};
}

// The page in the browser plays many sessions of one scenario in one
// process. Walks are where a session could leave something behind: here
// the player walks while the ground slam and the trail go off where the
// player stands, and walks on from where the first walk ended.
TEST(ScenarioReplayTest, EverySessionOfOneParsedScenarioPlaysAsAFreshlyReadCopyWould) {
    const std::string text = R"({"duration_ms": 17000, "world": {"armour": 100},
      "events": [
        {"at_ms": 10500, "do": "walk", "x": 3, "y": 12, "for_ms": 2500},
        {"at_ms": 11500, "do": "tap", "key": "NUMPAD9"},
        {"at_ms": 13000, "do": "walk", "x": -4, "y": 2, "for_ms": 1500},
        {"at_ms": 13500, "do": "tap", "key": "NUMPAD8"}
      ]})";
    sim::Scenario shared = Parse(text);
    std::string pattern = (fs::temp_directory_path() / "korva-replay-XXXXXX").string();
    fs::path dir = ::mkdtemp(pattern.data());
    int session = 0;
    // Frame lengths that put the walks' first frames at other times.
    for (std::uint32_t frame_ms : {50u, 33u, 50u, 20u}) {
        SCOPED_TRACE("session " + std::to_string(++session));
        Played again = Play(shared, frame_ms, dir / "again.jsonl");
        Played first = Play(Parse(text), frame_ms, dir / "first.jsonl");
        EXPECT_NE(again.trace.find("AddExplosion"), std::string::npos);
        EXPECT_EQ(again.timeline, first.timeline);
        EXPECT_EQ(again.path, first.path);
        EXPECT_TRUE(again.trace == first.trace) << "the traces differ";
    }
    fs::remove_all(dir);
}

// A recorder makes events as the session is played and puts each on the
// live host's timeline as it comes; played again, what it recorded makes
// the same session. An event made once a frame has run belongs to the next
// frame, so its time is a moment past the host's.
TEST(ScenarioReplayTest, EventsRecordedAsTheyArePlayedPlayTheSameSessionAgain) {
    struct Made {
        std::uint64_t after_ms;
        sim::EventAction does;
    };
    const std::vector<Made> made = {
        {10600, sim::events::Walk{4.0f, 3.0f, 1000}},
        {11100, sim::events::Tap{105}}, // keypad 9: a slam where the walk has got to
        {11600, sim::events::Walk{-2.0f, 8.0f, 1500}},
        {12200, sim::events::Hold{104, 900}},        // keypad 8: the trail, walking
        {12700, sim::events::Walk{0.0f, 0.0f, 400}}, // takes over
    };
    sim::HostOptions options;
    options.trace_in_memory = true;
    sim::Scenario recorded;
    recorded.world.armour = 100;
    recorded.world.settings.fire_burn_ms = 500;
    std::vector<std::string> live;
    {
        sim::Host host(options);
        ASSERT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
        sim::ApplyScenario(recorded, host);
        for (const Made& m : made) {
            ASSERT_TRUE(host.RunUntil(m.after_ms)) << host.fault();
            sim::ScenarioEvent e{host.clock().now_ms() + 1, m.does, "", 0};
            ASSERT_FALSE(sim::TimeFault(e.at_ms,
                                        recorded.events.empty() ? nullptr : &recorded.events.back(),
                                        recorded.events.size() - 1, recorded.duration_ms)
                             .size());
            sim::ScheduleEvent(e, recorded.events.size(), host.timeline());
            recorded.events.push_back(e);
        }
        ASSERT_TRUE(host.RunUntil(16000)) << host.fault();
        live = host.trace().Lines();
    }
    EXPECT_FALSE(sim::CheckScenario(recorded).has_value());
    sim::Host host(options);
    ASSERT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
    sim::ApplyScenario(Parse(sim::WriteScenario(recorded)), host);
    ASSERT_TRUE(host.RunUntil(16000)) << host.fault();
    std::vector<std::string> again = host.trace().Lines();
    EXPECT_TRUE(again == live) << "the traces differ";
    EXPECT_GT(std::count_if(
                  live.begin(), live.end(),
                  [](const std::string& l) { return l.find("AddExplosion") != std::string::npos; }),
              2);
}

//-----------------------------------------------------------------------------
// Key names and positions in the text
//-----------------------------------------------------------------------------

TEST(KeyNamesTest, NamesAndCodesMatchThePlatformsConstants) {
    struct Case {
        const char* name;
        int code;
    };
    for (Case c :
         {Case{"NUMPAD0", 96}, Case{"NUMPAD5", 101}, Case{"NUMPAD9", 105}, Case{"VK_NUMPAD2", 98},
          Case{"F1", 112}, Case{"F12", 123}, Case{"A", 65}, Case{"Z", 90}, Case{"0", 48},
          Case{"SPACE", 32}, Case{"RETURN", 13}, Case{"DIVIDE", 111}}) {
        EXPECT_EQ(sim::KeyCodeFromName(c.name), c.code) << c.name;
    }
    for (const char* bad : {"NUMPAD10", "numpad5", "F13", "F0", "NUMPAD05", "", "VK_", "AB"}) {
        EXPECT_FALSE(sim::KeyCodeFromName(bad).has_value()) << bad;
    }
    EXPECT_EQ(sim::KeyName(101), "NUMPAD5");
    EXPECT_EQ(sim::KeyName(0xE9), "VK 0xE9");
}

TEST(JsonSourceTest, KnowsWhereEveryMemberAndElementStands) {
    sim::JsonSource src;
    std::string message;
    sim::SourcePos at;
    ASSERT_TRUE(src.Parse("{\n  \"a/b\": [\n    1,\n    {\"c\": true}\n  ]\n}", &message, &at))
        << message;
    auto pos = [&](const std::string& p) {
        sim::SourcePos s = src.At(p);
        return std::to_string(s.line) + ":" + std::to_string(s.column);
    };
    EXPECT_EQ(pos("/a~1b"), "2:3");
    EXPECT_EQ(pos("/a~1b/0"), "3:5");
    EXPECT_EQ(pos("/a~1b/1"), "4:5");
    EXPECT_EQ(pos("/a~1b/1/c"), "4:6");
    EXPECT_EQ(pos("/a~1b/1/missing"), "4:5"); // the nearest known place
    EXPECT_EQ(src.root()["a/b"][1]["c"], true);
}

// Nesting is refused where the first array or object too deep opens, before
// anything is built from it; up to the limit it reads.
TEST(JsonSourceTest, RefusesNestingPastTheLimitWhereItStarts) {
    struct Case {
        const char* name;
        std::string open; // one level
        std::string close;
    };
    const std::size_t limit = sim::kMaxJsonDepth;
    for (const Case& c : {Case{"arrays", "[", "]"}, Case{"objects", "{\"a\":", "}"}}) {
        // The top object is the first level, "events" the second.
        auto nested = [&](std::size_t levels) {
            std::string text = "{\n  \"events\": ";
            for (std::size_t i = 0; i < levels - 1; ++i) {
                text += c.open;
            }
            text += "0";
            for (std::size_t i = 0; i < levels - 1; ++i) {
                text += c.close;
            }
            return text + "\n}\n";
        };
        sim::JsonSource src;
        std::string message;
        sim::SourcePos at;
        EXPECT_TRUE(src.Parse(nested(limit), &message, &at)) << c.name << ": " << message;

        ASSERT_FALSE(src.Parse(nested(limit + 1), &message, &at)) << c.name;
        EXPECT_NE(message.find("nested deeper than 64 levels"), std::string::npos) << message;
        EXPECT_EQ(at.line, 2) << c.name;
        // "  \"events\": " is 12 characters; the first level too deep is the
        // last one opened.
        EXPECT_EQ(at.column, static_cast<int>(13 + (limit - 1) * c.open.size())) << c.name;

        // Far deeper still: the same refusal at the same place, as quickly.
        ASSERT_FALSE(src.Parse(nested(200000), &message, &at)) << c.name;
        EXPECT_EQ(at.column, static_cast<int>(13 + (limit - 1) * c.open.size())) << c.name;
    }
}

// A wide text keeps every place: the last element of a long array under a
// long member name, and a member of an object further down.
TEST(JsonSourceTest, KnowsThePlacesOfAWideText) {
    std::string key(20000, 'k');
    std::string text = "{\"" + key + "\": [";
    for (int i = 0; i < 20000; ++i) {
        text += i ? ",\n0" : "0";
    }
    text += "], \"b\": {\"c\": [1, {\"d~/\": 2}]}}";
    sim::JsonSource src;
    std::string message;
    sim::SourcePos at;
    ASSERT_TRUE(src.Parse(text, &message, &at)) << message;
    sim::SourcePos last = src.At("/" + key + "/19999");
    EXPECT_EQ(last.line, 20000);
    EXPECT_EQ(last.column, 1);
    sim::SourcePos d = src.At("/b/c/1/d~0~1");
    EXPECT_EQ(d.line, 20000);
    EXPECT_EQ(d.column, 21);
    sim::SourcePos missing = src.At("/" + key + "/20000"); // no such element: its array's key
    EXPECT_EQ(missing.line, 1);
    EXPECT_EQ(missing.column, 2);
}

} // namespace
} // namespace korva_test
