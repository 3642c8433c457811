// korva-sim (WebAssembly) - korva-sim's commands, run by node: the same
// plug-in sources and stand-in host, built for WebAssembly.
//
//   node korva-sim.js run [SCENARIO] [--trace FILE] [--report FILE.html]
//                         [--seed N] [--frame-ms MS] [--duration MS]
//   node korva-sim.js chaos [--seed N] [--frames M] [--frame-ms MS] [--trace FILE]
//   node korva-sim.js --version
//
// The command lines, the output and the traces are korva-sim's, so that one
// scenario or one chaos seed played by either build can be compared byte for
// byte. The plug-in is linked into this program; --module is accepted for
// the same command lines, and names only that linked-in module. Files are
// the machine's own, through node. Exit status as korva-sim's.

#include "common/ToolCommon.h"
#include "common/ToolOptions.h"
#include "engine/PluginModule.h"
#include "session/ChaosRun.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The default session: two levels up from the build's folder (build/wasm/),
// beside the program, or in the source tree it was built from.
std::string DefaultScenarioPath(const fs::path& program_dir) {
    return sim::FirstScenarioFound({program_dir / ".." / ".." / "scenarios" / "default.json",
                                    program_dir / "scenarios" / "default.json",
                                    fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json"});
}

int Run(int argc, char** argv) {
    // node passes the script's own path as the program's name.
    std::error_code ec;
    fs::path program_dir = fs::absolute(fs::path(argc > 0 ? argv[0] : "."), ec).parent_path();

    CLI::App app{"korva-sim: plays the Korva plug-in in the stand-in host, without the game "
                 "(WebAssembly build)"};
    sim::AddVersionFlag(app, "korva-sim");
    app.require_subcommand(1);
    CLI::App* run_cmd = app.add_subcommand(
        "run", "play a scenario (the default session when none is given) and print what happened");
    const std::string module_help = "the plug-in module (only the linked-in one)";
    sim::PlayOptions run(*run_cmd, module_help);
    sim::ChaosOptions chaos;
    std::string chaos_module;
    CLI::App* chaos_cmd =
        app.add_subcommand("chaos", "run the plug-in against a host that answers at random");
    sim::AddChaosOptions(*chaos_cmd, chaos, chaos_module, module_help);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : sim::kExitBadInput;
    }

    if (*run_cmd) {
        sim::PlayArgs args = run.Parsed();
        std::string path = args.scenario.empty() ? DefaultScenarioPath(program_dir) : args.scenario;
        return sim::PlayScenario("korva-sim", path, args, sim::PluginModule::kLinkedModuleName);
    }
    chaos.module_path = chaos_module.empty() ? sim::PluginModule::kLinkedModuleName : chaos_module;
    return sim::PlayChaos(chaos);
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
