// ToolRun.h - korva-sim run as a user runs it, from the tests of the tools:
// its status and what it printed, each stream to a file of its own.

#pragma once

#include "support/TempDir.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korva_test {

inline const std::string kTool = std::string(KORVA_BINARY_DIR) + "/korva-sim";
inline const std::filesystem::path kScenarios =
    std::filesystem::path(KORVA_SOURCE_DIR) / "scenarios";

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line in dir; stdout and stderr to files, stdin from
// /dev/null.
inline ToolRun RunCommandLine(const std::string& command, const std::filesystem::path& dir) {
    TempDir io;
    std::string cmd = "cd '" + dir.string() + "' && " + command + " >'" +
                      (io.path() / "out").string() + "' 2>'" + (io.path() / "err").string() +
                      "' </dev/null";
    int raw = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(io.path() / "out");
    r.err = ReadFile(io.path() / "err");
    return r;
}

// Runs korva-sim with the arguments, in dir.
inline ToolRun RunTool(const std::string& args, const std::filesystem::path& dir) {
    return RunCommandLine("'" + kTool + "' " + args, dir);
}

// Runs a command line of bash's in dir, with $KORVA the program.
inline ToolRun RunShell(const std::string& command, const std::filesystem::path& dir) {
    return RunCommandLine("KORVA='" + kTool + "' bash -c '" + command + "'", dir);
}

} // namespace korva_test
