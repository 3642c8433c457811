#include "common/KorvaSimCommand.h"

#include "common/ToolCommon.h"
#include "common/ToolOptions.h"
#include "common/TraceDiff.h"
#include "session/ChaosRun.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace sim {

namespace {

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

int RunKorvaSim(int argc, char** argv, const KorvaSimProgram& program) {
    CLI::App app{program.about};
    app.require_subcommand(1);
    SetFailureMessage(app, "korva-sim");
    AddVersionFlag(app, "korva-sim");

    CLI::App* run_cmd = app.add_subcommand(
        "run", "play a scenario (the default session when none is given) and print what happened");
    PlayOptions run(*run_cmd, program.module_help);

    ChaosOptions chaos;
    std::string chaos_module;
    bool chaos_quiet = false;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    AddChaosOptions(*chaos_cmd, chaos, chaos_module, program.module_help, chaos_quiet);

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
        return kExitBadInput;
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
        return kExitBadInput;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitBadInput;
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
        TraceDiff d = DiffTraceFiles(diff_a, diff_b);
        if (d.status == 2) {
            std::fprintf(stderr, "korva-sim: %s\n", d.error.c_str());
        }
        std::fputs(d.text.c_str(), stdout);
        return d.status;
    }
    if (*run_cmd) {
        PlayArgs args = run.Parsed();
        std::string path = args.scenario.empty() ? program.default_scenario() : args.scenario;
        return PlayScenario("korva-sim", path, args, program.module, program.own_files);
    }
    chaos.module_path = chaos_module.empty() ? program.module : chaos_module;
    return PlayChaos("korva-sim", chaos, program.own_files, chaos_quiet);
}

} // namespace sim
