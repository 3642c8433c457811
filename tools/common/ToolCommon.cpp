#include "common/ToolCommon.h"

#include "session/OutputFile.h"
#include "session/ReportHtml.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"
#include "session/SummaryJson.h"

#include <cassert>
#include <cstdio>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

struct NamedFile {
    std::string what; // "the scenario", "--trace"
    std::string path;
};

// Outputs are put in place by a rename that replaces what was there, so
// each is checked before anything runs: it must not be an input or another
// output, and its place must take a file. Says what is wrong on stderr.
bool CheckOutputs(const char* program, const std::vector<NamedFile>& inputs,
                  const std::vector<NamedFile>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& out = outputs[i];
        for (const NamedFile& in : inputs) {
            if (SameFile(out.path, in.path)) {
                std::fprintf(stderr, "%s: %s %s is %s %s: an output never replaces an input\n",
                             program, out.what.c_str(), out.path.c_str(), in.what.c_str(),
                             in.path.c_str());
                return false;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(out.path, outputs[j].path)) {
                std::fprintf(stderr, "%s: %s %s and %s %s are the same file\n", program,
                             outputs[j].what.c_str(), outputs[j].path.c_str(), out.what.c_str(),
                             out.path.c_str());
                return false;
            }
        }
        std::string error;
        if (!OutputFile::CheckPlace(out.path, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, out.what.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

std::string FirstScenarioFound(const std::vector<fs::path>& candidates) {
    assert(!candidates.empty());
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return candidates.front().string();
}

int PlayScenario(const char* program, const std::string& scenario_path, const PlayArgs& args,
                 const std::string& default_module) {
    const std::string module = args.module.empty() ? default_module : args.module;
    std::vector<NamedFile> outputs;
    if (!args.trace.empty()) {
        outputs.push_back({"--trace", args.trace});
    }
    if (!args.report.empty()) {
        outputs.push_back({"--report", args.report});
    }
    if (!args.summary_json.empty()) {
        outputs.push_back({"--summary-json", args.summary_json});
    }
    if (!CheckOutputs(program, {{"the scenario", scenario_path}, {"the module", module}},
                      outputs)) {
        return kExitBadInput;
    }

    ScenarioRead read = ReadScenarioFile(scenario_path);
    if (!read.scenario) {
        std::fprintf(stderr, "%s: %s\n", program, read.error.Text().c_str());
        return kExitBadInput;
    }
    const Scenario& scenario = *read.scenario;

    RunOptions options;
    options.module_path = module;
    options.trace_path = args.trace;
    if (args.seed_given) {
        options.seed = args.seed;
    }
    if (args.frame_given) {
        options.frame_ms = args.frame_ms;
    }
    if (args.duration_given) {
        options.duration_ms = args.duration_ms;
    }
    RunResult run = RunSession(scenario, options);
    if (!run.started) {
        // Nothing was played: the reason alone, without an empty account.
        std::fprintf(stderr, "%s: %s\n", program, run.fault.c_str());
        return kExitFault;
    }

    std::string timeline = TimelineText(scenario, run);
    std::string summary = SummaryText(scenario, run);
    std::fputs(timeline.c_str(), stdout);
    std::fputs(summary.c_str(), stdout);
    // Out before any fault line on stderr, where both go to one console.
    std::fflush(stdout);

    int status = run.ok ? 0 : kExitFault;
    if (!run.ok) {
        std::fprintf(stderr, "%s: the run stopped on a fault: %s\n", program, run.fault.c_str());
    }
    std::error_code ec;
    if (!args.trace.empty() && fs::exists(args.trace, ec)) {
        std::printf("\ntrace: %s (%llu calls)\n", args.trace.c_str(),
                    static_cast<unsigned long long>(run.calls));
    }
    if (!args.report.empty()) {
        std::string error;
        if (!OutputFile::Write(args.report, ReportHtml(scenario, run, timeline + summary),
                               &error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return kExitFault;
        }
        std::printf("%sreport: %s\n", args.trace.empty() ? "\n" : "", args.report.c_str());
    }
    if (!args.summary_json.empty()) {
        std::string error;
        if (!OutputFile::Write(args.summary_json, SummaryJson(scenario, run), &error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return kExitFault;
        }
        std::printf("%ssummary: %s\n", args.trace.empty() && args.report.empty() ? "\n" : "",
                    args.summary_json.c_str());
    }
    std::fflush(stdout);
    return status;
}

int PlayChaos(const char* program, const ChaosOptions& options) {
    if (!options.trace_path.empty() && !CheckOutputs(program, {{"the module", options.module_path}},
                                                     {{"--trace", options.trace_path}})) {
        return kExitBadInput;
    }
    ChaosResult r = RunChaos(options);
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

} // namespace sim
