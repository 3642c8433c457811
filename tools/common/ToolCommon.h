// ToolCommon.h - what the command-line players share: korva-sim here and
// the Windows console player korva-play.
//
// Both take the same command lines and must print the same things, so that
// one scenario or one chaos seed played by either build reads alike and
// their traces can be compared byte for byte. What differs between them -
// where the program finds itself, its module and its default session - each
// program keeps for itself and hands in here.

#pragma once

#include "session/ChaosRun.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

constexpr int kExitFault = 1;
constexpr int kExitBadInput = 2;
// A run stopped by an interrupt, as a shell reports one.
constexpr int kExitInterrupted = 130;

// A scenario play as the command line asked for it. The values of seed,
// frame_ms and duration_ms count only when given; otherwise the
// scenario's own hold.
struct PlayArgs {
    std::string scenario; // empty: the default session
    std::string trace;
    std::string report;
    std::string summary_json; // the summary for programs (SummaryJson.h)
    std::string module;       // empty: the program's default module
    std::uint64_t seed = 0;
    std::uint32_t frame_ms = 0;
    std::uint64_t duration_ms = 0;
    bool seed_given = false;
    bool frame_given = false;
    bool duration_given = false;
    bool quiet = false; // no progress line
};

// The program's own files (the running program, the parts it loads): an
// output never replaces them, as it never replaces the scenario.
using OwnFiles = std::vector<std::string>;

// The first of the candidates that is a file, made canonical; the first
// candidate when none is, so that the error names the usual place.
std::string FirstScenarioFound(const std::vector<std::filesystem::path>& candidates);

// Who tells a session of the module (SessionStory.h): Korva's story when
// the module is the program's own built-in one, known by its file name
// (korva.so natively, KORVA.EXT on Windows, the linked-in module in the
// WebAssembly build; the name compared without regard to case, as Windows
// does), and the plain story of a plug-in the host knows nothing of for
// any other.
StoryMaker StoryForModule(const std::string& module, const std::string& default_module);

// Plays the scenario at scenario_path with the module (args.module, or
// default_module when none was given), prints the timeline and summary to
// stdout, writes the trace and report asked for, and says what went wrong
// on stderr after "program: ". Returns the exit status. Before anything
// runs, the outputs are checked: one that names an input (the scenario, the
// module) or the other output, or whose place cannot take a file, is bad
// input.
//
// A run expected to take more than a second shows how far it is on stderr,
// when that is a terminal and quiet is not asked for; an interrupt (Ctrl-C)
// stops it, writes no output and leaves the earlier ones as they were.
int PlayScenario(const char* program, const std::string& scenario_path, const PlayArgs& args,
                 const std::string& default_module, const OwnFiles& own_files);

// Runs chaos and prints its one-line account, with the trace checked first
// as PlayScenario checks its outputs. Returns the exit status.
int PlayChaos(const char* program, const ChaosOptions& options, const OwnFiles& own_files,
              bool quiet);

} // namespace sim
