// korva-sim - plays the plug-in in the stand-in host, without the game.
//
//   korva-sim run [SCENARIO] [--trace FILE] [--report FILE.html]
//                 [--seed N] [--frame-ms MS] [--duration MS] [--module PATH]
//   korva-sim chaos [--seed N] [--frames M] [--trace FILE] [--module PATH]
//   korva-sim diff A.jsonl B.jsonl
//   korva-sim help [COMMAND]
//   korva-sim --version
//
// run plays a scenario file (the default session when none is given) and
// prints what the player would have seen and what happened, in game time,
// then a summary. chaos runs the plug-in against a host whose every answer
// is drawn from the seed. diff compares two call traces and tells the first
// difference. Exit status: 0 when all went well (for diff: the traces are
// the same), 1 when the plug-in faulted or an output could not be written
// (for diff: the traces differ), 2 for bad input (a scenario that cannot be
// read, a file that is no call trace, a wrong option).

#include "common/ToolCommon.h"
#include "common/ToolOptions.h"
#include "common/TraceDiff.h"
#include "session/ChaosRun.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path ProgramDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// The default session: beside the program in an installed layout, two
// levels up from a build directory of the source tree (build/release/), or
// in the source tree the program was built from.
std::string DefaultScenarioPath() {
    return sim::FirstScenarioFound({ProgramDir() / "scenarios" / "default.json",
                                    ProgramDir() / ".." / ".." / "scenarios" / "default.json",
                                    fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json"});
}

std::string DefaultModulePath() {
    return (ProgramDir() / "korva.so").string();
}

// The commands, in the order the help lists them.
constexpr const char* kCommands[] = {"run", "chaos", "diff", "help"};

std::string CommandList() {
    std::string out;
    constexpr std::size_t n = std::size(kCommands);
    for (std::size_t i = 0; i < n; ++i) {
        out += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(kCommands[i]);
    }
    return out;
}

bool IsCommand(const std::string& word) {
    return std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korva-sim: plays the Korva plug-in in the stand-in host, without the game"};
    app.require_subcommand(1);
    sim::SetFailureMessage(app, "korva-sim");
    sim::AddVersionFlag(app, "korva-sim");

    CLI::App* run_cmd = app.add_subcommand(
        "run", "play a scenario (the default session when none is given) and print what happened");
    sim::PlayOptions run(*run_cmd, "the plug-in module (default: korva.so beside "
                                   "this program)");

    sim::ChaosOptions chaos;
    std::string chaos_module;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    sim::AddChaosOptions(*chaos_cmd, chaos, chaos_module, "the plug-in module");

    std::string diff_a;
    std::string diff_b;
    CLI::App* diff_cmd =
        app.add_subcommand("diff", "compare two call traces call by call and tell the first "
                                   "difference");
    diff_cmd->add_option("A", diff_a, "a call trace (JSON Lines)")->required();
    diff_cmd->add_option("B", diff_b, "the call trace to compare it with")->required();

    std::string help_topic;
    CLI::App* help_cmd = app.add_subcommand("help", "say what the commands, or one, take");
    help_cmd->add_option("command", help_topic, "the command to tell about");

    // A word where the command goes that is none is named as such, rather
    // than taken for a stray argument of a command not given.
    if (argc < 2) {
        std::fprintf(stderr, "korva-sim: a command is needed: %s (korva-sim help tells more)\n",
                     CommandList().c_str());
        return sim::kExitBadInput;
    }
    auto unknown = [](const std::string& word) {
        if (word.empty() || word[0] == '-' || IsCommand(word)) {
            return false;
        }
        std::fprintf(stderr, "korva-sim: unknown command \"%s\"; the commands are %s\n",
                     word.c_str(), CommandList().c_str());
        return true;
    };
    if (unknown(argv[1]) || (std::string(argv[1]) == "help" && argc > 2 && unknown(argv[2]))) {
        return sim::kExitBadInput;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : sim::kExitBadInput;
    }

    if (*help_cmd) {
        // The formatter itself: the app's own help would only tell about the
        // help command, which is the one selected.
        const CLI::App* topic = help_topic.empty() ? &app : app.get_subcommand(help_topic);
        std::string name = help_topic.empty() ? "korva-sim" : "korva-sim " + help_topic;
        std::fputs(app.get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal).c_str(),
                   stdout);
        return 0;
    }
    if (*diff_cmd) {
        sim::TraceDiff d = sim::DiffTraceFiles(diff_a, diff_b);
        if (d.status == 2) {
            std::fprintf(stderr, "korva-sim: %s\n", d.error.c_str());
        }
        std::fputs(d.text.c_str(), stdout);
        return d.status;
    }
    if (*run_cmd) {
        sim::PlayArgs args = run.Parsed();
        std::string path = args.scenario.empty() ? DefaultScenarioPath() : args.scenario;
        return sim::PlayScenario("korva-sim", path, args, DefaultModulePath());
    }
    chaos.module_path = chaos_module.empty() ? DefaultModulePath() : chaos_module;
    return sim::PlayChaos("korva-sim", chaos);
}
