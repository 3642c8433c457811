// korva-sim - plays the plug-in in the stand-in host, without the game.
//
//   korva-sim run [SCENARIO] [--trace FILE] [--report FILE.html]
//                 [--seed N] [--frame-ms MS] [--duration MS] [--module PATH]
//   korva-sim chaos [--seed N] [--frames M] [--trace FILE] [--module PATH]
//
// run plays a scenario file (the default session when none is given) and
// prints what the player would have seen and what happened, in game time,
// then a summary. chaos runs the plug-in against a host whose every answer
// is drawn from the seed. Exit status: 0 when all went well, 1 when the
// plug-in faulted or an output could not be written, 2 for bad input (a
// scenario that cannot be read, a wrong option).

#include "sim/ChaosRun.h"
#include "sim/OutputFile.h"
#include "sim/ReportHtml.h"
#include "sim/Scenario.h"
#include "sim/SessionRun.h"
#include "sim/SessionText.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kExitFault = 1;
constexpr int kExitBadInput = 2;

fs::path ProgramDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// The default session: beside the program in an installed layout, two
// levels up from a build directory of the source tree (build/release/), or
// in the source tree the program was built from.
std::string DefaultScenarioPath() {
    std::vector<fs::path> candidates = {ProgramDir() / "scenarios" / "default.json",
                                        ProgramDir() / ".." / ".." / "scenarios" / "default.json",
                                        fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json"};
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return candidates.front().string();
}

struct RunArgs {
    std::string scenario;
    std::string trace;
    std::string report;
    std::string module;
    std::uint64_t seed = 0;
    std::uint32_t frame_ms = 0;
    std::uint64_t duration_ms = 0;
};

int Run(const RunArgs& args, bool seed_given, bool frame_given, bool duration_given) {
    std::string path = args.scenario.empty() ? DefaultScenarioPath() : args.scenario;
    sim::ScenarioRead read = sim::ReadScenarioFile(path);
    if (!read.scenario) {
        std::fprintf(stderr, "korva-sim: %s\n", read.error.Text().c_str());
        return kExitBadInput;
    }
    const sim::Scenario& scenario = *read.scenario;

    sim::RunOptions options;
    options.module_path = args.module.empty() ? (ProgramDir() / "korva.so").string() : args.module;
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

    int status = run.ok ? 0 : kExitFault;
    if (!run.ok) {
        std::fprintf(stderr, "korva-sim: the run stopped on a fault: %s\n", run.fault.c_str());
    }
    if (!args.trace.empty() && fs::exists(args.trace)) {
        std::printf("\ntrace: %s (%llu calls)\n", args.trace.c_str(),
                    static_cast<unsigned long long>(run.calls));
    }
    if (!args.report.empty()) {
        std::string error;
        if (!sim::OutputFile::Write(args.report, sim::ReportHtml(scenario, run, timeline + summary),
                                    &error)) {
            std::fprintf(stderr, "korva-sim: %s\n", error.c_str());
            return kExitFault;
        }
        std::printf("%sreport: %s\n", args.trace.empty() ? "\n" : "", args.report.c_str());
    }
    std::fflush(stdout);
    return status;
}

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
    return r.ok ? 0 : kExitFault;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korva-sim: plays the Korva plug-in in the stand-in host, without the game"};
    app.require_subcommand(1);

    RunArgs run;
    CLI::App* run_cmd = app.add_subcommand(
        "run", "play a scenario (the default session when none is given) and print what happened");
    run_cmd->add_option("scenario", run.scenario, "scenario file (JSON; see docs/korva-sim.md)");
    run_cmd->add_option("--trace", run.trace, "write the call trace (JSON Lines) to FILE");
    run_cmd->add_option("--report", run.report, "write a self-contained HTML report to FILE")
        ->take_last();
    CLI::Option* seed = run_cmd->add_option("--seed", run.seed, "seed of the host's random draws");
    CLI::Option* frame = run_cmd->add_option("--frame-ms", run.frame_ms, "frame length in ms")
                             ->check(CLI::Range(1u, sim::kMaxFrameMs));
    CLI::Option* duration =
        run_cmd->add_option("--duration", run.duration_ms, "game time to play, in ms")
            ->check(CLI::Range(std::uint64_t{1}, sim::kMaxDurationMs));
    run_cmd->add_option("--module", run.module,
                        "the plug-in module (default: korva.so beside "
                        "this program)");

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
    chaos_cmd->add_option("--module", chaos_module, "the plug-in module");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitBadInput;
    }

    if (*run_cmd) {
        return Run(run, seed->count() > 0, frame->count() > 0, duration->count() > 0);
    }
    chaos.module_path = chaos_module.empty() ? (ProgramDir() / "korva.so").string() : chaos_module;
    return Chaos(chaos);
}
