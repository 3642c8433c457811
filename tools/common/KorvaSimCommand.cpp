/*
 * Turns a korva-sim command line into one of four actions and an exit status. RunKorvaSim binds
 * the subcommands to the fields of a Commands object, checks the command word by hand, lets CLI11
 * parse, and then acts on the subcommand that was selected. Parsing writes through those bindings,
 * so the fields hold the user's values only once parse has returned. Usage errors end in
 * kExitBadInput; otherwise the status comes from the chosen action.
 */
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
        // The separator goes before each word and is chosen by position, which gives "run, chaos,
        // diff and help".
        out += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(kCommands[i]);
    }
    return out;
}

bool IsCommand(const std::string& word) {
    return std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands);
}

// A word where the command goes that is none is named as such, rather than
// taken for a stray argument of a command not given. False when it is.
bool CommandWordsAreKnown(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "korva-sim: a command is needed: %s (korva-sim help tells more)\n",
                     CommandList().c_str());
        return false;
    }
    // True means the word was reported as unknown. Empty words and those starting with a dash
    // pass, so that "--version" reaches the parser.
    auto unknown = [](const std::string& word) {
        if (word.empty() || word[0] == '-' || IsCommand(word)) {
            return false;
        }
        std::fprintf(stderr, "korva-sim: unknown command \"%s\"; the commands are %s\n",
                     word.c_str(), CommandList().c_str());
        return true;
    };
    // The topic after help is checked too, since PrintHelp looks it up with get_subcommand, which
    // throws for a name it does not know.
    return !unknown(argv[1]) && !(std::string(argv[1]) == "help" && argc > 2 && unknown(argv[2]));
}

// The commands and what each takes, bound to the app for as long as it parses.
struct Commands {
    Commands(CLI::App& app, const KorvaSimProgram& program)
        : run_cmd(app.add_subcommand("run", "play a scenario (the default session when none is "
                                            "given) and print what happened")),
          run(*run_cmd, program.module_help),
          chaos_cmd(
              app.add_subcommand("chaos", "run the plug-in against a host that answers at random")),
          diff_cmd(app.add_subcommand("diff", "compare two call traces call by call and tell the "
                                              "first difference")),
          help_cmd(app.add_subcommand("help", "say what the commands, or one, take")) {
        // The options keep references to these members, so the object must stay in place until
        // parsing is done.
        AddChaosOptions(*chaos_cmd, chaos, chaos_module, program.module_help, chaos_quiet);
        diff_cmd->add_option("A", diff_a, "a call trace (JSON Lines)")->required();
        diff_cmd->add_option("B", diff_b, "the call trace to compare it with")->required();
        help_cmd->add_option("command", help_topic, "the command to tell about");
    }

    // Must be declared before run: members are initialised in declaration order, and run's
    // constructor dereferences this pointer.
    CLI::App* run_cmd;
    PlayOptions run;
    CLI::App* chaos_cmd;
    ChaosOptions chaos;
    std::string chaos_module;
    bool chaos_quiet = false;
    CLI::App* diff_cmd;
    std::string diff_a;
    std::string diff_b;
    CLI::App* help_cmd;
    std::string help_topic;
};

// The formatter itself: the app's own help would only tell about the help
// command, which is the one selected.
int PrintHelp(const CLI::App& app, const std::string& topic_name) {
    const CLI::App* topic = topic_name.empty() ? &app : app.get_subcommand(topic_name);
    std::string name = topic_name.empty() ? "korva-sim" : "korva-sim " + topic_name;
    std::fputs(app.get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal).c_str(),
               stdout);
    return 0;
}

int RunDiff(const std::string& a, const std::string& b) {
    TraceDiff d = DiffTraceFiles(a, b);
    // Status 2 comes with an error message, which goes to stderr; the status itself becomes the
    // exit status.
    if (d.status == 2) {
        std::fprintf(stderr, "korva-sim: %s\n", d.error.c_str());
    }
    std::fputs(d.text.c_str(), stdout);
    return d.status;
}

} // namespace

int RunKorvaSim(int argc, char** argv, const KorvaSimProgram& program) {
    CLI::App app{program.about};
    app.require_subcommand(1);
    SetFailureMessage(app, "korva-sim");
    AddVersionFlag(app, "korva-sim");
    Commands c(app, program);

    if (!CommandWordsAreKnown(argc, argv)) {
        return kExitBadInput;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for help and version requests as well; exit prints what is due and returns
        // 0 for those. Its various error codes all become kExitBadInput.
        int code = app.exit(e);
        return code == 0 ? 0 : kExitBadInput;
    }

    // An App converts to true when the command line selected it.
    if (*c.help_cmd) {
        return PrintHelp(app, c.help_topic);
    }
    if (*c.diff_cmd) {
        return RunDiff(c.diff_a, c.diff_b);
    }
    if (*c.run_cmd) {
        PlayArgs args = c.run.Parsed();
        std::string path = args.scenario.empty() ? program.default_scenario() : args.scenario;
        return PlayScenario("korva-sim", path, args, program.module, program.own_files);
    }
    // Exactly one subcommand is required, so chaos is what remains here. The module path is
    // settled first because the story is chosen from it.
    c.chaos.module_path = c.chaos_module.empty() ? program.module : c.chaos_module;
    c.chaos.story = StoryForModule(c.chaos.module_path, program.module);
    return PlayChaos("korva-sim", c.chaos, program.own_files, c.chaos_quiet);
}

} // namespace sim
