// LiveSessionTest.cpp - a session played input by input, as the play page
// plays it, is written down as a scenario that korva-sim's own session run
// plays to the very same trace; an input the reader would refuse changes
// nothing; a refused start says where the file is wrong.

#include "session/LiveSession.h"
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
    auto live = sim::LiveSession::Start(kStart, "played.json", KORVA_MODULE_PATH, &error);
    ASSERT_TRUE(live) << error.Text();
    for (const auto& [frames, input] : kInputs) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(live->StepFrame()) << live->host().fault();
        }
        EXPECT_EQ(live->Input(input), "") << input;
    }
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(live->StepFrame());
    }
    const std::string trace(live->Trace());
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
    sim::RunOptions options;
    options.module_path = KORVA_MODULE_PATH;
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

TEST(LiveSession, AnInputTheReaderRefusesChangesNothing) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start("{}", "blank.json", KORVA_MODULE_PATH, &error);
    ASSERT_TRUE(live) << error.Text();
    for (int i = 0; i < 10; ++i) {
        live->StepFrame();
    }
    const std::string before = live->ScenarioText();
    const struct {
        const char* input;
        const char* why;
    } refused[] = {
        {R"({"do": "release", "key": "NUMPAD5"})",
         "release of NUMPAD5 at 363 ms, which is not held"},
        {R"({"do": "respawn"})", "a respawn of a player who is neither dead nor being arrested"},
        {R"({"do": "press", "key": "NUMPAD55"})", "unknown key name"},
        {R"({"do": "go", "heading": 90})", "speed"},
        {R"({"at_ms": 5, "do": "die"})", "without \"at_ms\""},
        {"not json", "without \"at_ms\""},
    };
    for (const auto& r : refused) {
        std::string why = live->Input(r.input);
        EXPECT_NE(why.find(r.why), std::string::npos) << r.input << ": " << why;
    }
    live->StepFrame();
    EXPECT_EQ(live->Input(R"({"do": "die"})"), "");
    EXPECT_NE(live->Input(R"({"do": "die"})"), "");
    // Only the one death was taken.
    EXPECT_EQ(live->ScenarioText().find("\"do\":\"die\""),
              live->ScenarioText().rfind("\"do\":\"die\""));
    EXPECT_NE(before, live->ScenarioText());
}

TEST(LiveSession, ARefusedStartSaysWhereTheFileIsWrong) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start(
        "{\n  \"events\": [\n    { \"at_ms\": 1, \"do\": \"fly\" }\n  ]\n}\n", "bad.json",
        KORVA_MODULE_PATH, &error);
    EXPECT_FALSE(live);
    EXPECT_EQ(error.Text().rfind("bad.json:3:", 0), 0u) << error.Text();
    EXPECT_NE(error.Text().find("unknown event \"fly\""), std::string::npos) << error.Text();
}

} // namespace
} // namespace korva_test
