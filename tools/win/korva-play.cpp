// korva-play - plays the game on Windows: the stand-in host ALICE.ASI (which
// this program loads at start, as the game loads its script hook) loads the
// shipped module KORVA.EXT, runs its main on a fiber frame by frame as a
// scenario says (or against answers drawn at random, for chaos), and writes
// the call trace.
//
//   korva-play [SCENARIO] [--trace FILE] [--report FILE.html]
//              [--seed N] [--frame-ms MS] [--duration MS] [--module PATH]
//   korva-play chaos [--seed N] [--frames M] [--frame-ms MS] [--trace FILE]
//                    [--module PATH]
//
// The command lines are korva-sim run's and chaos's, so that one scenario or
// one chaos seed can be played by both builds and their traces compared byte
// for byte. The module is KORVA.EXT beside this program unless --module names
// another, as in a game folder. Exit status: 0 when all went well, 1 when
// the module could not be loaded, the plug-in faulted or an output could not
// be written, 2 for bad input (a scenario that cannot be read, a wrong
// option).

#include "sim/ChaosRun.h"
#include "sim/OutputFile.h"
#include "sim/ReportHtml.h"
#include "sim/Scenario.h"
#include "sim/SessionRun.h"
#include "sim/SessionText.h"

#include <CLI/CLI.hpp>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kExitFault = 1;
constexpr int kExitBadInput = 2;
constexpr const char* kModuleName = "KORVA.EXT";

fs::path ProgramDir() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        return fs::current_path();
    }
    return fs::path(std::string(path, n)).parent_path();
}

// The default session: beside the program in an installed layout, or three
// levels up from the build's stage folder (build/windows/stage/).
std::string DefaultScenarioPath() {
    std::vector<fs::path> candidates = {ProgramDir() / "scenarios" / "default.json",
                                        ProgramDir() / ".." / ".." / ".." / "scenarios" /
                                            "default.json"};
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return candidates.front().string();
}

struct PlayArgs {
    std::string scenario;
    std::string trace;
    std::string report;
    std::string module;
    std::uint64_t seed = 0;
    std::uint32_t frame_ms = 0;
    std::uint64_t duration_ms = 0;
};

int Play(const PlayArgs& args, bool seed_given, bool frame_given, bool duration_given) {
    std::string path = args.scenario.empty() ? DefaultScenarioPath() : args.scenario;
    sim::ScenarioRead read = sim::ReadScenarioFile(path);
    if (!read.scenario) {
        std::fprintf(stderr, "korva-play: %s\n", read.error.Text().c_str());
        return kExitBadInput;
    }
    const sim::Scenario& scenario = *read.scenario;

    sim::RunOptions options;
    options.module_path = args.module.empty() ? (ProgramDir() / kModuleName).string() : args.module;
    options.trace_path = args.trace;
    if (seed_given) {
        options.seed = args.seed;
    }
    if (frame_given) {
        options.frame_ms = args.frame_ms;
    }
    if (duration_given) {
        options.duration_ms = args.duration_ms;
    }
    sim::RunResult run = sim::RunSession(scenario, options);

    std::string timeline = sim::TimelineText(scenario, run);
    std::string summary = sim::SummaryText(scenario, run);
    std::fputs(timeline.c_str(), stdout);
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);

    int status = run.ok ? 0 : kExitFault;
    if (!run.ok) {
        std::fprintf(stderr, "korva-play: the run stopped on a fault: %s\n", run.fault.c_str());
    }
    std::error_code ec;
    if (!args.trace.empty() && fs::exists(args.trace, ec)) {
        std::printf("\ntrace: %s (%llu calls)\n", args.trace.c_str(),
                    static_cast<unsigned long long>(run.calls));
    }
    if (!args.report.empty()) {
        std::string error;
        if (!sim::OutputFile::Write(args.report, sim::ReportHtml(scenario, run, timeline + summary),
                                    &error)) {
            std::fprintf(stderr, "korva-play: %s\n", error.c_str());
            return kExitFault;
        }
        std::printf("%sreport: %s\n", args.trace.empty() ? "\n" : "", args.report.c_str());
    }
    std::fflush(stdout);
    return status;
}

// Says what korva-sim chaos says, so that either build's output reads alike.
int Chaos(const sim::ChaosOptions& options) {
    sim::ChaosResult r = sim::RunChaos(options);
    std::printf("chaos: seed %llu, %llu frames of %u ms (%.1f s of game time), %llu answers "
                "drawn",
                static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(r.frames), options.frame_ms, r.end_ms / 1000.0,
                static_cast<unsigned long long>(r.answers));
    if (!options.trace_path.empty()) {
        std::printf(", %llu calls traced to %s", static_cast<unsigned long long>(r.calls),
                    options.trace_path.c_str());
    }
    std::printf("\n%s\n", r.ok ? "no fault" : ("FAULT: " + r.fault).c_str());
    std::fflush(stdout);
    return r.ok ? 0 : kExitFault;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korva-play: plays KORVA.EXT in the stand-in host ALICE.ASI, on Windows"};
    // Options are --name only: under Wine a path such as /work/scenario.json
    // must stay a path, not become a Windows-style /option.
    app.allow_windows_style_options(false);

    PlayArgs play;
    app.add_option("scenario", play.scenario, "scenario file (JSON; see docs/korva-sim.md)");
    app.add_option("--trace", play.trace, "write the call trace (JSON Lines) to FILE");
    app.add_option("--report", play.report, "write a self-contained HTML report to FILE")
        ->take_last();
    CLI::Option* seed = app.add_option("--seed", play.seed, "seed of the host's random draws");
    CLI::Option* frame = app.add_option("--frame-ms", play.frame_ms, "frame length in ms")
                             ->check(CLI::Range(1u, sim::kMaxFrameMs));
    CLI::Option* duration =
        app.add_option("--duration", play.duration_ms, "game time to play, in ms")
            ->check(CLI::Range(std::uint64_t{1}, sim::kMaxDurationMs));
    app.add_option("--module", play.module,
                   "the plug-in module (default: KORVA.EXT beside "
                   "this program)");

    // A scenario file named chaos would have to be given as ./chaos.
    sim::ChaosOptions chaos;
    std::string chaos_module;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    chaos_cmd->add_option("--seed", chaos.seed, "seed of every answer");
    chaos_cmd->add_option("--frames", chaos.frames, "frames to run")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000000}));
    chaos_cmd->add_option("--frame-ms", chaos.frame_ms, "frame length in ms")
        ->check(CLI::Range(1u, sim::kMaxFrameMs));
    chaos_cmd->add_option("--trace", chaos.trace_path, "write the call trace to FILE");
    chaos_cmd->add_option("--module", chaos_module,
                          "the plug-in module (default: KORVA.EXT beside this program)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitBadInput;
    }
    if (*chaos_cmd) {
        chaos.module_path =
            chaos_module.empty() ? (ProgramDir() / kModuleName).string() : chaos_module;
        return Chaos(chaos);
    }
    return Play(play, seed->count() > 0, frame->count() > 0, duration->count() > 0);
}
