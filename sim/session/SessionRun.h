// SessionRun.h - playing a scenario in the stand-in host, start to end.
//
// Both the command-line programs (korva-sim here, the Windows console one)
// play sessions through this: load the plug-in, set the world up as the
// scenario says, run it frame by frame while the session log watches, and
// write the trace only once it is complete. The scenario is only read: one
// parsed scenario plays the same in any number of sessions.

#pragma once

#include "session/RunProgress.h"
#include "session/Scenario.h"
#include "session/SessionLog.h"
#include "world/World.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct RunOptions {
    std::string module_path;
    // Overrides of the scenario's own values.
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> frame_ms;
    std::optional<std::uint64_t> duration_ms;
    std::string trace_path;     // empty: no trace
    RunWatch watch;             // told how far the run is; may stop it
    StoryMaker story = nullptr; // who tells what the plug-in did (nullptr: the plain story)
};

struct RunResult {
    bool ok = false;
    bool started = false; // the module loaded and the session began
    std::string fault;    // the host's fault, or why the run could not start
    std::uint64_t seed = 0;
    std::uint32_t frame_ms = 0;
    std::uint64_t duration_ms = 0;
    double wall_s = 0.0;
    // The plug-in's native calls, traced or not: as many as a trace has lines.
    std::uint64_t calls = 0;
    bool trace_written = false;   // a whole trace was put in place
    bool stopped = false;         // the watcher stopped the run: no trace
    std::uint64_t stopped_ms = 0; // the game time it stopped at
    SessionLog log;
    World world; // as the session left it
};

RunResult RunSession(const Scenario& scenario, const RunOptions& options);

} // namespace sim
