// korva-sim - plays the plug-in in the stand-in host, without the game.
//
//   korva-sim run [SCENARIO] [--trace FILE] [--report FILE.html] [--summary-json FILE]
//                 [--seed N] [--frame-ms MS] [--duration MS] [--module PATH] [--quiet]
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

#include "common/KorvaSimCommand.h"
#include "common/ToolCommon.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The running program's own file.
fs::path ProgramFile() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

fs::path ProgramDir() {
    fs::path self = ProgramFile();
    return self.empty() ? fs::current_path() : self.parent_path();
}

// The default session: beside the program in an installed layout, two
// levels up from a build directory of the source tree (build/release/), or
// in the source tree the program was built from.
std::string DefaultScenarioPath() {
    return sim::FirstScenarioFound({ProgramDir() / "scenarios" / "default.json",
                                    ProgramDir() / ".." / ".." / "scenarios" / "default.json",
                                    fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json"});
}

} // namespace

int main(int argc, char** argv) {
    sim::KorvaSimProgram program;
    program.about = "korva-sim: plays the Korva plug-in in the stand-in host, without the game";
    program.module_help = "the plug-in module (default: korva.so beside this program)";
    program.module = (ProgramDir() / "korva.so").string();
    program.default_scenario = DefaultScenarioPath;
    if (!ProgramFile().empty()) {
        program.own_files.push_back(ProgramFile().string());
    }
    return sim::RunKorvaSim(argc, argv, program);
}
