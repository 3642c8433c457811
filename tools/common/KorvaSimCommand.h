// KorvaSimCommand.h - korva-sim's command line, for every build of it: the
// native program and the WebAssembly one that node runs.
//
//   korva-sim run [SCENARIO] [--trace FILE] [--report FILE.html] [--summary-json FILE]
//                 [--seed N] [--frame-ms MS] [--duration MS] [--module PATH] [--quiet]
//   korva-sim chaos [--seed N] [--frames M] [--frame-ms MS] [--trace FILE] [--module PATH]
//   korva-sim diff A.jsonl B.jsonl
//   korva-sim help [COMMAND]
//   korva-sim --version
//
// Both builds take the same command lines and say the same things, so one
// command is declared once. What differs (where the default session and the
// module are, how the module is described) each program hands in.

#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct KorvaSimProgram {
    std::string about;       // the help's first line
    std::string module_help; // what --module takes
    std::string module;      // the module when --module is not given
    // The default session, looked for only when it is needed.
    std::function<std::string()> default_scenario;
    // The program's own files, which no output may replace.
    std::vector<std::string> own_files;
};

// Runs the command line; the exit status (0 all went well or the traces are
// the same, 1 a fault, an output that could not be written or traces that
// differ, 2 bad input).
int RunKorvaSim(int argc, char** argv, const KorvaSimProgram& program);

} // namespace sim
