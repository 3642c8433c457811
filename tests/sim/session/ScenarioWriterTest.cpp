// Scenarios built by a program and written out as files: what the writer
// writes reads back to the same scenario, and a built scenario is checked
// as the reader checks a file.

#include "session/ScenarioWriter.h"
#include "session/Scenario.h"
#include "session/ScenarioSteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korva_test {
namespace {

namespace fs = std::filesystem;
using namespace sim::events;

// Checks the writer by round trips: scenarios read from the example files, or built here in code,
// go through WriteScenario, and ReadBack parses the text again for comparison. AsWritten clears
// what the text does not carry, so that equality is about content alone, and At builds events that
// already have that cleared form. Two further tests fix the exact layout of the text and the
// faults CheckScenario finds in built scenarios.
constexpr int kNumpad5 = 101;
constexpr int kNumpad9 = 105;
constexpr int kUp = 0x26;

// What a file cannot hold: its own name and the events' lines.
sim::Scenario AsWritten(sim::Scenario s) {
    // The scenario came in by value, so the caller's own keeps its file name and lines.
    s.file.clear();
    for (sim::ScenarioEvent& e : s.events) {
        // Zero is also the line At gives, so a built event equals its read-back twin.
        e.line = 0;
    }
    return s;
}

sim::Scenario ReadBack(const std::string& text) {
    sim::ScenarioRead r = sim::ParseScenario(text, "written.json");
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed parse is recorded
    // here with the text that caused it, and the caller goes on with a default scenario.
    EXPECT_TRUE(r.scenario) << r.error.Text() << "\n" << text;
    return r.scenario ? AsWritten(*r.scenario) : sim::Scenario{};
}

sim::ScenarioEvent At(std::uint64_t at_ms, sim::EventAction does, std::string note = "") {
    return sim::ScenarioEvent{at_ms, std::move(does), std::move(note), 0};
}

TEST(ScenarioWriterTest, EveryExampleReadsBackAsItWasRead) {
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(KORVA_SOURCE_DIR) / "scenarios")) {
        // Skipped before the count, so other files in the folder cannot help reach the minimum
        // below.
        if (e.path().extension() != ".json") {
            continue;
        }
        ++files;
        SCOPED_TRACE(e.path().filename().string());
        sim::ScenarioRead r = sim::ReadScenarioFile(e.path().string());
        // Stops the whole test, not just this file, since the lines below dereference the
        // scenario.
        ASSERT_TRUE(r.scenario) << r.error.Text();
        std::string text = sim::WriteScenario(*r.scenario);
        EXPECT_TRUE(ReadBack(text) == AsWritten(*r.scenario)) << text;
        // Writing must also be stable: text read and written again comes out identical, which
        // shows differences in form that comparing scenarios would miss.
        EXPECT_EQ(sim::WriteScenario(ReadBack(text)), text);
    }
    // Without a minimum, a folder with no examples in it would pass without checking anything.
    EXPECT_GE(files, 13);
}

// Every kind of event with every member it takes, and every setting, as a
// program would build them; numbers that take care to write.
TEST(ScenarioWriterTest, AScenarioBuiltEventByEventReadsBackTheSame) {
    sim::Scenario s;
    // The quotes and the newline have to be escaped to survive in JSON.
    s.name = "recorded \"live\"\n";
    s.description = "every kind of event";
    // This is 2^53 + 1, which a double cannot hold: passed through one it would come back as
    // 9007199254740992.
    s.seed = 9007199254740993ull;
    s.frame_ms = 16;
    s.duration_ms = 90000;
    sim::SettingsChange all;
    all.fire_burn_ms = 0;
    all.anim_load_delay_ms = 25;
    all.anim_load_delay_by_group =
        std::map<std::string, std::uint32_t>{{"PED", 250}, {"JUMP_STD", 0}};
    all.anim_duration_ms = std::map<std::string, double>{{"PED/HANDSUP", 1234.5678}};
    // A third has no finite decimal form, so enough digits must be written to get the same double
    // back.
    all.anim_default_duration_ms = 1000.0 / 3.0;
    all.shooter_delay_ms = std::optional<std::uint32_t>();
    all.shooting_ms = 90;
    all.ground_z = -0.1f;
    all.ground_areas = std::vector<sim::WorldSettings::Area>{{0, 0, 5, 5, 1e-7f}};
    // The list with no areas, beside the list of one above.
    all.water_areas = std::vector<sim::WorldSettings::Area>{};
    all.gravity = 9.81f;
    // A float cannot hold 16777217, so the literal is already 16777216; the divisions leave about
    // 55.92, with no short decimal form to fall back on.
    all.running_speed = 16777217.0f / 3.0f / 100000.0f;
    all.running_jump_vz = 0.3f;
    all.standing_jump_vz = 1.0f / 3.0f;
    all.running_jump_anim_ms = 800.25;
    all.standing_jump_anim_ms = 600.0;
    s.world.settings = all;
    s.world.armour = 4294967295u;
    // The lowest 32-bit integer, spelled as a subtraction because 2147483648 by itself does not
    // fit an int.
    s.world.max_armour = -2147483647 - 1;
    s.world.wanted_level = 6;
    s.world.position = sim::Vec3{-1234.5f, 0.1f, -0.0f};
    s.world.heading = 359.99f;
    s.world.aiming = false;
    // A change of only two settings, carried by an event further down, where the full set goes
    // into the world block.
    sim::SettingsChange some;
    some.shooter_delay_ms = 700u;
    some.water_areas = std::vector<sim::WorldSettings::Area>{{-50, 30, 50, 200, -1}};
    // The list has to pass CheckScenario, so times never go back (equal ones are fine) and a key
    // is up before it goes down again: keypad 5, tapped at 10200 for 250 ms, is free from 10450.
    // Each death or arrest is followed by a respawn before the next.
    s.events = {
        // The player's index is the session's from the start.
        At(0, Player{-1, std::nullopt, std::nullopt}),
        At(10000, Press{kNumpad5}, "a note with \\ and \t"),
        At(10100, Release{kNumpad5}),
        At(10200, Tap{kNumpad9, 100}),
        At(10200, Tap{kNumpad5, 250}),
        At(10500, Hold{kUp, 1500}),
        At(12000, KeyState{kNumpad9, 0x8001}),
        At(12000, KeyState{kNumpad9, 0}),
        At(12100, Aim{{true, 1000}}),
        At(12200, Control{{false, std::nullopt}}),
        At(12300, Control{{true, std::nullopt}}),
        At(12400, Fade{{true, 50}}),
        At(12500, Water{{true, 2000}}),
        At(15000, Jump{sim::JumpKind::Standing, false, std::nullopt, std::nullopt, 250u}),
        At(17000, Jump{sim::JumpKind::Running, true, 2.5f, 1000.5, std::nullopt}),
        At(19000, Fall{12.34f}),
        At(22000, Wanted{100}),
        At(22100, Armour{0}),
        At(22200, MaxArmour{-5}),
        At(22300, Move{1.5f, std::nullopt, std::nullopt, -90.0f}),
        At(22400, Move{std::nullopt, std::nullopt, 3.0f, std::nullopt}),
        At(22500, Walk{0.1f, -7.25f, 1234}),
        At(23000, Go{-33.5f, 4.25f}),
        At(23500, Stop{}),
        At(24000, RemoveMember{7, true}),
        At(24000, RemoveMember{1, false}),
        At(25000, Settings{some}),
        At(25000, Player{-1, std::nullopt, false}),
        At(26000, Player{std::nullopt, true, std::nullopt}),
        At(30000, EnterCar{true}),
        At(31000, LeaveCar{}),
        At(32000, EnterCar{false}),
        At(33000, Die{}),
        At(34000, Respawn{}),
        At(35000, Arrest{}),
        At(36000, Respawn{}),
        At(37000, Draws{{3, -4.5, 0.1, 1e9, 1.0 / 3.0}}),
    };
    // An invalid scenario would make the round trip meaningless. The message is evaluated only on
    // failure, when there is a fault to dereference.
    ASSERT_FALSE(sim::CheckScenario(s).has_value()) << sim::CheckScenario(s)->message;
    std::string text = sim::WriteScenario(s);
    // Compared without AsWritten, since the file name was never set and At left the lines at 0.
    EXPECT_TRUE(ReadBack(text) == s) << text;
}

TEST(ScenarioWriterTest, WritesAFileAsTheExamplesAreLaidOut) {
    // Seed and frame time are left at their defaults, yet the text states them as 1 and 33; the
    // empty description is left out.
    sim::Scenario s;
    s.name = "walk about";
    s.duration_ms = 20000;
    s.world.armour = 100;
    // Settings have no block of their own in the text: they stand in "world" next to the armour.
    s.world.settings.anim_duration_ms = std::map<std::string, double>{{"PED/HANDSUP", 3000}};
    // The tap gives no duration, so its line has no "for_ms", and its note comes last.
    s.events = {At(11000, Walk{3, 4, 2000}), At(12000, Tap{kNumpad9}, "a slam on the way")};
    EXPECT_EQ(sim::WriteScenario(s), R"({
  "name": "walk about",
  "seed": 1,
  "frame_ms": 33,
  "duration_ms": 20000,
  "world": {
    "armour": 100,
    "anim_duration_ms": { "PED/HANDSUP": 3000 }
  },
  "events": [
    { "at_ms": 11000, "do": "walk", "x": 3, "y": 4, "for_ms": 2000 },
    { "at_ms": 12000, "do": "tap", "key": "NUMPAD9", "note": "a slam on the way" }
  ]
}
)");
}

// Built events have no lines: faults name them by their place, from 1.
TEST(ScenarioWriterTest, ABuiltScenarioIsCheckedAsAFileIs) {
    struct Case {
        const char* name;
        std::vector<sim::ScenarioEvent> events;
        // Index from 0, while the messages count from 1: in OverlappingHolds the fault is at index
        // 1, the second event, and its text blames "event 1", the first.
        std::size_t event;
        // Only a part of the message, so the wording around it may change freely.
        const char* says;
    };
    // For the first case, a hold from 1000 for 500 ms lasts to 1500, so a tap at 1200 falls inside
    // it. The key code 0xE9 is the 233 of its message.
    const Case cases[] = {
        {"OverlappingHolds",
         {At(1000, Hold{kNumpad5, 500}), At(1200, Tap{kNumpad5})},
         1,
         "NUMPAD5 is pressed at 1200 ms while it is still held (event 1 holds it from 1000 ms to "
         "1500 ms)"},
        {"ReleaseNotHeld",
         {At(1000, Tap{kNumpad5}), At(1200, Release{kNumpad5})},
         1,
         "not held (event 1 let it go)"},
        {"OutOfOrder",
         {At(1000, Die{}), At(900, Respawn{})},
         1,
         "this one at 900 ms follows one at 1000 ms (event 1)"},
        {"PastTheEnd", {At(70000, Die{})}, 0, "comes after the session's end"},
        {"KeyWithoutAName", {At(1000, Press{0xE9})}, 0, "key code 233 has no name"},
        {"DeadTwice", {At(1000, Die{}), At(2000, Die{})}, 1, "dead already (since event 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s;
        // Everything else stays at its default, including the duration: PastTheEnd relies on that
        // being shorter than 70000 ms.
        s.events = c.events;
        std::optional<sim::EventFault> fault = sim::CheckScenario(s);
        // The checks below dereference the fault, so a case without one ends the test here and the
        // later cases do not run.
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->event, c.event);
        EXPECT_NE(fault->message.find(c.says), std::string::npos) << fault->message;
    }
}

} // namespace
} // namespace korva_test
