// korva-play - plays the game on Windows: the stand-in host ALICE.ASI (which
// this program loads at start, as the game loads its script hook) loads the
// shipped module KORVA.EXT, runs its main on a fiber frame by frame as a
// scenario says (or against answers drawn at random, for chaos), and writes
// the call trace.
//
//   korva-play [SCENARIO] [--trace FILE] [--report FILE.html] [--summary-json FILE]
//              [--seed N] [--frame-ms MS] [--duration MS] [--module PATH]
//   korva-play chaos [--seed N] [--frames M] [--frame-ms MS] [--trace FILE]
//                    [--module PATH]
//   korva-play --version
//
// The command lines are korva-sim run's and chaos's, so that one scenario or
// one chaos seed can be played by both builds and their traces compared byte
// for byte. The module is KORVA.EXT beside this program unless --module names
// another, as in a game folder. Exit status: 0 when all went well, 1 when
// the module could not be loaded, the plug-in faulted or an output could not
// be written, 2 for bad input (a scenario that cannot be read, a wrong
// option).

#include "common/ToolCommon.h"
#include "common/ToolOptions.h"
#include "session/ChaosRun.h"

#include <CLI/CLI.hpp>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "KORVA.EXT";

// The running program's own file; empty if it cannot be told.
fs::path ProgramFile() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        return fs::path();
    }
    return fs::path(std::string(path, n));
}

fs::path ProgramDir() {
    fs::path self = ProgramFile();
    return self.empty() ? fs::current_path() : self.parent_path();
}

// The program and the stand-in host it loads at start: no output replaces
// either.
sim::OwnFiles OwnFiles() {
    sim::OwnFiles files;
    if (!ProgramFile().empty()) {
        files.push_back(ProgramFile().string());
        files.push_back((ProgramDir() / "ALICE.ASI").string());
    }
    return files;
}

// The default session: beside the program in an installed layout, or three
// levels up from the build's stage folder (build/windows/stage/).
std::string DefaultScenarioPath() {
    return sim::FirstScenarioFound(
        {ProgramDir() / "scenarios" / "default.json",
         ProgramDir() / ".." / ".." / ".." / "scenarios" / "default.json"});
}

std::string DefaultModulePath() {
    return (ProgramDir() / kModuleName).string();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korva-play: plays KORVA.EXT in the stand-in host ALICE.ASI, on Windows"};
    // Options are --name only: under Wine a path such as /work/scenario.json
    // must stay a path, not become a Windows-style /option.
    app.allow_windows_style_options(false);
    sim::SetFailureMessage(app, "korva-play");
    sim::AddVersionFlag(app, "korva-play");

    sim::PlayOptions play(app, "the plug-in module (default: KORVA.EXT beside "
                               "this program)");

    // A scenario file named chaos would have to be given as ./chaos.
    sim::ChaosOptions chaos;
    std::string chaos_module;
    bool chaos_quiet = false;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    sim::AddChaosOptions(*chaos_cmd, chaos, chaos_module,
                         "the plug-in module (default: KORVA.EXT beside this program)",
                         chaos_quiet);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : sim::kExitBadInput;
    }
    if (*chaos_cmd) {
        chaos.module_path = chaos_module.empty() ? DefaultModulePath() : chaos_module;
        chaos.story = sim::StoryForModule(chaos.module_path, DefaultModulePath());
        return sim::PlayChaos("korva-play", chaos, OwnFiles(), chaos_quiet);
    }
    sim::PlayArgs args = play.Parsed();
    std::string path = args.scenario.empty() ? DefaultScenarioPath() : args.scenario;
    return sim::PlayScenario("korva-play", path, args, DefaultModulePath(), OwnFiles());
}
