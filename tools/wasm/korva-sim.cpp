// korva-sim (WebAssembly) - korva-sim's commands, run by node: the same
// plug-in sources and stand-in host, built for WebAssembly.
//
//   node korva-sim.js run [SCENARIO] [--trace FILE] [--report FILE.html]
//                         [--summary-json FILE]
//                         [--seed N] [--frame-ms MS] [--duration MS]
//   node korva-sim.js chaos [--seed N] [--frames M] [--frame-ms MS] [--trace FILE]
//   node korva-sim.js diff A.jsonl B.jsonl
//   node korva-sim.js help [COMMAND]
//   node korva-sim.js --version
//
// The command lines (common/KorvaSimCommand.h), the output and the traces
// are korva-sim's, so that one scenario or one chaos seed played by either
// build can be compared byte for byte. The plug-in is linked into this program; --module is
// accepted for the same command lines, and names only that linked-in module. Files are the
// machine's own, through node. Exit status as korva-sim's.

#include "common/KorvaSimCommand.h"
#include "common/ToolCommon.h"
#include "engine/PluginModule.h"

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

} // namespace

int main(int argc, char** argv) {
    // node passes the script's own path as the program's name.
    std::error_code ec;
    fs::path program_dir = fs::absolute(fs::path(argc > 0 ? argv[0] : "."), ec).parent_path();
    sim::KorvaSimProgram program;
    program.about = "korva-sim: plays the Korva plug-in in the stand-in host, without the game "
                    "(WebAssembly build)";
    program.module_help = "the plug-in module (only the linked-in one)";
    program.module = sim::PluginModule::LinkedModuleName();
    program.default_scenario = [program_dir] { return DefaultScenarioPath(program_dir); };
    // The script node runs, with the WebAssembly inside it (one file), and
    // a .wasm beside it should the build ever keep one apart.
    if (argc > 0) {
        fs::path script = fs::absolute(fs::path(argv[0]), ec);
        program.own_files.push_back(script.string());
        program.own_files.push_back(fs::path(script).replace_extension(".wasm").string());
    }
    return sim::RunKorvaSim(argc, argv, program);
}
