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

#include "session/ChaosRun.h"
#include "common/ToolCommon.h"
#include "common/ToolOptions.h"

#include <CLI/CLI.hpp>

#include <filesystem>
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

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korva-sim: plays the Korva plug-in in the stand-in host, without the game"};
    app.require_subcommand(1);

    CLI::App* run_cmd = app.add_subcommand(
        "run", "play a scenario (the default session when none is given) and print what happened");
    sim::PlayOptions run(*run_cmd, "the plug-in module (default: korva.so beside "
                                   "this program)");

    sim::ChaosOptions chaos;
    std::string chaos_module;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    sim::AddChaosOptions(*chaos_cmd, chaos, chaos_module, "the plug-in module");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : sim::kExitBadInput;
    }

    if (*run_cmd) {
        sim::PlayArgs args = run.Parsed();
        std::string path = args.scenario.empty() ? DefaultScenarioPath() : args.scenario;
        return sim::PlayScenario("korva-sim", path, args, DefaultModulePath());
    }
    chaos.module_path = chaos_module.empty() ? DefaultModulePath() : chaos_module;
    return sim::PlayChaos("korva-sim", chaos);
}
