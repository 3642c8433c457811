// LiveSessionTest.cpp - a session played input by input, as the play page
// plays it, is written down as a scenario that korva-sim's own session run
// plays to the very same trace; an input the reader would refuse changes
// nothing; an input that a later event of the opened file would contradict
// is refused naming that event; a refused start says where the file is
// wrong, in korva-sim's words.

#include "session/LiveSession.h"
#include "support/KorvaRun.h"

#include "korva/KorvaStory.h"
#include "session/SessionRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStart = R"({
  "name": "played",
  "world": { "armour": 100, "max_armour": 100, "fire_burn_ms": 500 },
  "events": [
    { "at_ms": 12000, "do": "tap", "key": "NUMPAD9", "note": "the file's own slam" }
  ]
})";

// Frames to play before each input, and the input.
const std::vector<std::pair<int, const char*>> kInputs = {
    {340, R"({"do": "press", "key": "NUMPAD5"})"},
    {40, R"({"do": "release", "key": "NUMPAD5"})"},
    {30, R"({"do": "go", "heading": 90, "speed": 4})"},
    {20, R"({"do": "jump", "kind": "running", "speed": 4})"},
    {40, R"({"do": "stop"})"},
    {5, R"({"do": "press", "key": "NUMPAD6"})"},
    {1, R"({"do": "release", "key": "NUMPAD6"})"},
    {30, R"({"do": "jump", "kind": "standing"})"},
    {60, R"({"do": "aim"})"},
    {3, R"({"do": "press", "key": "NUMPAD7"})"},
    {4, R"({"do": "release", "key": "NUMPAD7"})"},
    {2, R"({"do": "aim", "on": false})"},
    {40, R"({"do": "wanted", "level": 2})"},
    {10, R"({"do": "enter_car", "taxi": true})"},
    {40, R"({"do": "leave_car"})"},
    {20, R"({"do": "die"})"},
    {60, R"({"do": "respawn"})"},
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LiveSession, WhatWasPlayedReplaysToTheSameTrace) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start(kStart, "played.json", KORVA_MODULE_PATH, true, &error,
                                        &sim::KorvaStory::Make);
    ASSERT_TRUE(live) << error.Text();
    for (const auto& [frames, input] : kInputs) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(live->StepFrame()) << live->host().fault();
        }
        EXPECT_EQ(live->Input(input).refused, "") << input;
    }
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(live->StepFrame());
    }
    const std::string trace = live->TakeTrace();
    const std::string scenario = live->ScenarioText();
    const std::uint64_t played_ms = live->now_ms();
    // The walk, the blasts and the squad all happened in the live session.
    EXPECT_GT(live->host().world().blasts.size(), 3u);
    EXPECT_NE(live->host().world().player_char().pos.x, 0.0f);
    live.reset(); // one host at a time

    sim::ScenarioRead read = sim::ParseScenario(scenario, "saved.json");
    ASSERT_TRUE(read.scenario) << read.error.Text() << "\n" << scenario;
    EXPECT_EQ(read.scenario->duration_ms, played_ms);
    fs::path dir = fs::temp_directory_path() / ("korva-live-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sim::RunOptions options = KorvaRunOptions();
    options.trace_path = (dir / "replay.jsonl").string();
    sim::RunResult run = sim::RunSession(*read.scenario, options);
    ASSERT_TRUE(run.ok) << run.fault;
    std::string replayed = ReadFile(dir / "replay.jsonl");
    if (replayed != trace) {
        std::ofstream(dir / "live.jsonl") << trace;
        std::ofstream(dir / "saved.json") << scenario;
    } else {
        fs::remove_all(dir);
    }
    EXPECT_GT(trace.size(), 100000u);
    EXPECT_TRUE(replayed == trace) << "the replay's trace differs from the live session's";
}

// The session as saved, but for its length, which each frame changes.
sim::Scenario SavedBut(const sim::LiveSession& live) {
    sim::ScenarioRead read = sim::ParseScenario(live.ScenarioText(), "saved.json");
    EXPECT_TRUE(read.scenario) << read.error.Text();
    sim::Scenario s = read.scenario.value_or(sim::Scenario{});
    s.duration_ms = 0;
    return s;
}

TEST(LiveSession, AnInputTheReaderRefusesChangesNothing) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start("{}", "blank.json", KORVA_MODULE_PATH, false, &error,
                                        &sim::KorvaStory::Make);
    ASSERT_TRUE(live) << error.Text();
    for (int i = 0; i < 10; ++i) {
        live->StepFrame();
    }
    EXPECT_EQ(live->Input(R"({"do": "press", "key": "NUMPAD5"})").refused, "");
    live->StepFrame();
    const sim::Scenario before = SavedBut(*live);
    ASSERT_EQ(before.events.size(), 1u);
    const struct {
        const char* input;
        const char* why;
    } refused[] = {
        {R"({"do": "release", "key": "NUMPAD6"})", "release of NUMPAD6 at"},
        {R"({"do": "press", "key": "NUMPAD5"})", "while it is still held (your press at 0.363 s"},
        {R"({"do": "respawn"})", "a respawn of a player who is neither dead nor being arrested"},
        {R"({"do": "press", "key": "NUMPAD55"})", "unknown key name"},
        {R"({"do": "go", "heading": 90})", "speed"},
        {R"({"at_ms": 5, "do": "die"})", "without \"at_ms\""},
        {"not json", "without \"at_ms\""},
    };
    for (const auto& r : refused) {
        sim::LiveSession::Answer answer = live->Input(r.input);
        EXPECT_NE(answer.refused.find(r.why), std::string::npos)
            << r.input << ": " << answer.refused;
        EXPECT_FALSE(answer.file_in_the_way) << r.input;
        // Played on, the session holds what it held.
        live->StepFrame();
        EXPECT_EQ(SavedBut(*live), before) << r.input << " left a mark:\n" << live->ScenarioText();
    }
    EXPECT_EQ(live->Input(R"({"do": "die"})").refused, "");
    EXPECT_NE(live->Input(R"({"do": "die"})").refused, "");
    live->StepFrame();
    // The one death was taken, the second not.
    sim::Scenario after = SavedBut(*live);
    ASSERT_EQ(after.events.size(), 2u);
    EXPECT_EQ(after.events[1].does, sim::EventAction(sim::events::Die{}));
}

// An opened file's later events still have to fit: a death before the
// file's own is refused, naming the file's event by what and when, and the
// page may offer to take over.
TEST(LiveSession, AnInputALaterEventOfTheFileContradictsIsRefusedNamingIt) {
    constexpr const char* kFile = R"({
  "events": [
    { "at_ms": 2000, "do": "die" },
    { "at_ms": 3000, "do": "respawn" }
  ]
})";
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start(kFile, "dies.json", KORVA_MODULE_PATH, false, &error,
                                        &sim::KorvaStory::Make);
    ASSERT_TRUE(live) << error.Text();
    for (int i = 0; i < 10; ++i) {
        live->StepFrame();
    }
    sim::LiveSession::Answer answer = live->Input(R"({"do": "die"})");
    EXPECT_TRUE(answer.file_in_the_way);
    EXPECT_EQ(answer.refused,
              "the file's die at 2.000 s would then be wrong: the player dies while dead already "
              "(since your die at 0.363 s); a respawn comes between deaths");
    // The file's own death and respawn pass; then a death of one's own fits.
    while (live->now_ms() < 3100) {
        live->StepFrame();
    }
    EXPECT_EQ(live->Input(R"({"do": "die"})").refused, "");
}

TEST(LiveSession, AFileKorvaSimRefusesIsRefusedInItsWords) {
    // Larger than korva-sim reads, a UTF-16 file with its byte-order mark,
    // and UTF-8's mark, which the JSON reader takes: each as
    // ReadScenarioFile takes or refuses the same bytes from a file.
    fs::path dir = fs::temp_directory_path() / ("korva-live-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string big = "{\"name\": \"" + std::string(sim::kMaxScenarioBytes, 'x') + "\"}";
    const std::string bom = "\xEF\xBB\xBF{}";
    const std::string utf16 = std::string("\xFF\xFE{\0}\0", 6);
    int refused = 0;
    for (const std::string& bytes : {big, utf16, bom}) {
        std::ofstream(dir / "file.json", std::ios::binary) << bytes;
        sim::ScenarioRead read = sim::ReadScenarioFile((dir / "file.json").string());
        sim::ScenarioError error;
        auto live = sim::LiveSession::Start(bytes, (dir / "file.json").string(), KORVA_MODULE_PATH,
                                            false, &error, &sim::KorvaStory::Make);
        EXPECT_EQ(live != nullptr, read.scenario.has_value()) << bytes.substr(0, 8);
        if (!read.scenario) {
            EXPECT_EQ(error.Text(), read.error.Text());
            ++refused;
        }
    }
    EXPECT_EQ(refused, 2) << "the size and UTF-16";
    fs::remove_all(dir);
}

TEST(LiveSession, ARefusedStartSaysWhereTheFileIsWrong) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start(
        "{\n  \"events\": [\n    { \"at_ms\": 1, \"do\": \"fly\" }\n  ]\n}\n", "bad.json",
        KORVA_MODULE_PATH, false, &error, &sim::KorvaStory::Make);
    EXPECT_FALSE(live);
    EXPECT_EQ(error.Text().rfind("bad.json:3:", 0), 0u) << error.Text();
    EXPECT_NE(error.Text().find("unknown event \"fly\""), std::string::npos) << error.Text();
}

} // namespace
} // namespace korva_test
