// ScenarioFuzzer.cpp - the scenario reader against any text.
//
// The input is a scenario file's text. Reading must either refuse it with
// a position inside the text, or give a scenario whose values are within
// the reader's own limits and whose events come in time order, which the
// scenario checks find no fault in and which, written out as a file, reads
// back the same. A scenario that reads is then set up on a host and played, with a script that only
// waits (the plug-in is the other fuzzer's business), for as long as its
// events last, up to kPlayLimitFrames frames: what the events do to the
// world must not fault the host or crash.

#include "natives/Host.h"
#include "session/Scenario.h"
#include "session/ScenarioSteps.h"
#include "session/ScenarioWriter.h"

#include "host/ScriptNatives.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t kPlayLimitFrames = 20000;

[[noreturn]] void Broken(const std::string& what) {
    std::fprintf(stderr, "korva fuzz: scenario reader: %s\n", what.c_str());
    std::abort();
}

void IdleScript() {
    for (;;) {
        Wait(0);
    }
}

void CheckError(const sim::ScenarioError& e, std::string_view text) {
    if (e.message.empty()) {
        Broken("a refusal without a message");
    }
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (e.line < 0 || e.line > lines) {
        Broken("a refusal at line " + std::to_string(e.line) + " of a text of " +
               std::to_string(lines) + " lines: " + e.Text());
    }
    if (e.line > 0 && e.column < 1) {
        Broken("a refusal at column " + std::to_string(e.column) + ": " + e.Text());
    }
}

void CheckRead(const sim::Scenario& s) {
    if (s.frame_ms < 1 || s.frame_ms > sim::kMaxFrameMs) {
        Broken("a frame length of " + std::to_string(s.frame_ms) + " ms read");
    }
    if (s.duration_ms > sim::kMaxDurationMs) {
        Broken("a duration of " + std::to_string(s.duration_ms) + " ms read");
    }
    for (std::size_t i = 0; i < s.events.size(); ++i) {
        if (i > 0 && s.events[i].at_ms < s.events[i - 1].at_ms) {
            Broken("events out of time order");
        }
    }
    for (const sim::ScenarioStep& step : sim::ScenarioSteps(s)) {
        if (!step.action) {
            Broken("a step without an action");
        }
    }
    if (std::optional<sim::EventFault> fault = sim::CheckScenario(s)) {
        Broken("a scenario read whose events are at fault: " + fault->message);
    }
    // Written out, it reads back the same, but for what a file cannot hold.
    std::string written = sim::WriteScenario(s);
    sim::ScenarioRead again = sim::ParseScenario(written, s.file);
    if (!again.scenario) {
        Broken("a scenario written out is refused: " + again.error.Text() + "\n" + written);
    }
    sim::Scenario back = *again.scenario;
    for (std::size_t i = 0; i < back.events.size() && i < s.events.size(); ++i) {
        back.events[i].line = s.events[i].line;
    }
    if (!(back == s)) {
        Broken("a scenario written out reads back otherwise:\n" + written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::ScenarioRead read = sim::ParseScenario(text, "fuzz.json");
    if (!read.scenario) {
        CheckError(read.error, text);
        return 0;
    }
    const sim::Scenario& s = *read.scenario;
    CheckRead(s);

    sim::HostOptions options;
    options.frame_ms = s.frame_ms;
    options.seed = s.seed;
    options.scenario_name = s.name;
    sim::Host host(options);
    host.UseEntry(IdleScript);
    sim::ApplyScenario(s, host);
    std::uint64_t last_ms = s.events.empty() ? 0 : s.events.back().at_ms;
    std::uint64_t until_ms =
        std::min(std::max(last_ms, s.duration_ms) + s.frame_ms, kPlayLimitFrames * s.frame_ms);
    if (!host.RunUntil(until_ms)) {
        Broken("the host faulted playing the scenario: " + host.fault());
    }
    return 0;
}
