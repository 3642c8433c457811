// korva-sim's files at the command line: outputs that appear whole or not
// at all, never through a planted link, never over the program itself;
// special files written to as they stand; a module named as a file; the
// progress line of a long run and its interrupt.
//
// Index
//   Helpers                  the program run through a shell, in a folder
//   Outputs                  links, standard output, special files, failed
//                            writes, the program's own file, long names
//   The module               --module NAME opens the file named
//   Long runs                the progress line, --quiet, Ctrl-C

#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// Helpers
//-----------------------------------------------------------------------------

const char* const kHeader = "{\"format\":\"korva-trace\",\"version\":1,";

// A folder with the scenario as s.json and the trace a plain run of it
// writes, for comparison.
class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scenario_ = ReadFile(kScenarios / "stun-punch-blast.json");
        std::ofstream(dir_.path() / "s.json") << scenario_;
        ToolRun r = RunShell("exec $KORVA run s.json --trace ref.jsonl", dir_.path());
        ASSERT_EQ(r.status, 0) << r.err;
        trace_ = ReadFile(dir_.path() / "ref.jsonl");
        fs::remove(dir_.path() / "ref.jsonl");
        ASSERT_EQ(trace_.rfind(kHeader, 0), 0u);
    }
    const fs::path& dir() const { return dir_.path(); }
    std::vector<std::string> Names() const { return dir_.Names(); }

    TempDir dir_;
    std::string scenario_;
    std::string trace_;
};

//-----------------------------------------------------------------------------
// Outputs
//-----------------------------------------------------------------------------

// A link planted at the name the temporary file once had (the output's
// name, ".tmp." and the process id) is never followed.
TEST_F(OutputTest, ALinkAtTheTemporaryNameIsNeverFollowed) {
    ToolRun r = RunShell("ln -s s.json t.jsonl.tmp.$$; exec $KORVA run s.json --trace t.jsonl "
                         "--report r.html",
                         dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir() / "s.json"), scenario_);
    EXPECT_TRUE(ReadFile(dir() / "t.jsonl") == trace_);
    std::vector<std::string> names = Names();
    EXPECT_EQ(names.size(), 4u) << "s.json, the link, the trace, the report";
}

// Standard output named as an output is written to, never replaced, even
// when it is a plain file: "-", /dev/stdout, or the very file the shell
// sends standard output to.
TEST_F(OutputTest, StandardOutputIsWrittenToWhereverItGoes) {
    // The link /dev/stdout is, made here: a program that wrongly replaced
    // it would replace only this one, never the system's.
    fs::create_symlink("/proc/self/fd/1", dir() / "stdout");
    for (const char* name : {"-", "stdout"}) {
        ToolRun r = RunShell(std::string("exec $KORVA run s.json --trace ") + name, dir());
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind(trace_, 0), 0u) << name << ": the trace, then the timeline";
        EXPECT_NE(r.out.find("Korva session \"stun-punch blast\""), std::string::npos) << name;
    }
    ToolRun r = RunShell("$KORVA run s.json --trace out.txt >out.txt", dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir() / "out.txt").rfind(trace_, 0), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.txt", "s.json", "stdout"}));
    EXPECT_TRUE(fs::is_symlink(dir() / "stdout"));
}

// A pipe and the null device are written to as they stand: the reader of
// the pipe gets the whole trace, and both stay what they were.
TEST_F(OutputTest, SpecialFilesAreWrittenToAndStayWhatTheyWere) {
    // The null device as a node of the test's own where it may make one
    // (as root), else a link to the system's: a program that wrongly
    // replaced special files could replace neither.
    ToolRun r = RunShell("mkfifo pipe; mknod null c 1 3 2>/dev/null || ln -s /dev/null null; "
                         "cat pipe >got & exec $KORVA run s.json --trace pipe --report null",
                         dir());
    EXPECT_EQ(r.status, 0) << r.err;
    // The reader may still be writing what it read when the run ends.
    for (int i = 0; i < 100 && ReadFile(dir() / "got").size() < trace_.size(); ++i) {
        ::usleep(20 * 1000);
    }
    EXPECT_TRUE(ReadFile(dir() / "got") == trace_);
    EXPECT_TRUE(fs::is_fifo(dir() / "pipe"));
    EXPECT_TRUE(fs::is_character_file(dir() / "null"));
    EXPECT_NE(r.out.find("\ntrace: pipe ("), std::string::npos) << r.out;
}

// A write that fails (a full disk, as a file-size limit makes it for the
// program; /dev/full) is a fault, and leaves the earlier trace and report
// whole and no temporary file.
TEST_F(OutputTest, AFailedWriteLeavesTheEarlierOutputsAsTheyWere) {
    std::ofstream(dir() / "t.jsonl") << "the earlier trace\n";
    std::ofstream(dir() / "r.html") << "the earlier report\n";
    // bash's ulimit -f counts KiB: the trace and the report are far longer
    // than 4 KiB.
    ToolRun r = RunShell("trap \"\" XFSZ; ulimit -f 4; exec $KORVA run s.json --trace t.jsonl "
                         "--report r.html",
                         dir());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir() / "t.jsonl"), "the earlier trace\n");
    EXPECT_EQ(ReadFile(dir() / "r.html"), "the earlier report\n");
    EXPECT_EQ(r.out.find("trace: t.jsonl"), std::string::npos) << r.out;
    EXPECT_EQ(Names(), (std::vector<std::string>{"r.html", "s.json", "t.jsonl"}));

    ToolRun full =
        RunShell("mknod full c 1 7 2>/dev/null || ln -s /dev/full full; exec $KORVA run s.json "
                 "--trace full",
                 dir());
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("could not be written"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file(dir() / "full"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"full", "r.html", "s.json", "t.jsonl"}));
}

// The running program is an input like the scenario: no output replaces
// it, in run or chaos, by whatever name.
TEST_F(OutputTest, TheProgramsOwnFileIsNeverAnOutput) {
    fs::copy_file(kTool, dir() / "korva-sim");
    fs::copy_file(fs::path(KORVA_MODULE_PATH), dir() / "korva.so");
    const std::string program = ReadFile(dir() / "korva-sim");
    for (const char* args : {"run s.json --trace ./korva-sim", "run s.json --report korva-sim",
                             "chaos --frames 10 --trace sub/../korva-sim"}) {
        fs::create_directories(dir() / "sub");
        ToolRun r = RunShell(std::string("exec ./korva-sim ") + args, dir());
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_NE(r.err.find("is the program's own file"), std::string::npos) << args << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
    EXPECT_TRUE(ReadFile(dir() / "korva-sim") == program);
}

// The temporary name is never longer than the output's: the longest name
// a folder takes is a name an output may have.
TEST_F(OutputTest, AnOutputMayHaveTheLongestNameAFolderTakes) {
    const std::string name(250, 'n');
    ToolRun r = RunShell(
        "exec $KORVA run s.json --trace " + name + " --report " + std::string(255, 'r'), dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir() / name) == trace_);
    EXPECT_EQ(Names().size(), 3u);
}

//-----------------------------------------------------------------------------
// The module
//-----------------------------------------------------------------------------

// --module NAME is the file of that name, here or wherever the path says:
// never a search of the system's libraries.
TEST_F(OutputTest, AModuleIsTheFileNamedNeverALibrarySearch) {
    fs::copy_file(fs::path(KORVA_MODULE_PATH), dir() / "k.so");
    ToolRun here = RunShell("exec $KORVA run s.json --module k.so", dir());
    EXPECT_EQ(here.status, 0) << here.err;

    ToolRun system = RunShell("exec $KORVA run s.json --module libm.so.6", dir());
    EXPECT_EQ(system.status, 1);
    EXPECT_EQ(system.err, "korva-sim: cannot load module libm.so.6: ./libm.so.6: cannot open "
                          "shared object file: No such file or directory\n");
}

//-----------------------------------------------------------------------------
// Long runs
//-----------------------------------------------------------------------------

// What RunOnATerminal answers where no pseudo-terminal can be had.
const char* const kNoTerminal = "(no terminal)";

// Plays the arguments with stderr on a terminal (a pseudo-terminal of the
// test's own); what the terminal showed.
std::string RunOnATerminal(const std::string& args, const fs::path& dir) {
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        return kNoTerminal;
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        std::string cmd = "exec '" + kTool + "' " + args;
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        shown.append(buf, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

// The game time of a run of about two seconds, whatever the
// build's speed: the game time, at 1 ms frames, that this build plays in
// that time, found by timing a shorter run. The plug-in's frame loop starts
// at about 10 s: the frames before cost next to nothing.
std::uint64_t ALongRunMs(const fs::path& dir) {
    constexpr std::uint64_t kIdleMs = 10000;
    constexpr std::uint64_t kProbeMs = 25000;
    auto start = std::chrono::steady_clock::now();
    ToolRun probe =
        RunShell("exec $KORVA run s.json --frame-ms 1 --duration " + std::to_string(kProbeMs), dir);
    double probe_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(probe.status, 0) << probe.err;
    return kIdleMs +
           static_cast<std::uint64_t>((kProbeMs - kIdleMs) * 2.0 / std::max(probe_s, 0.001));
}

std::string RunArgs(std::uint64_t duration_ms) {
    return "run s.json --frame-ms 1 --duration " + std::to_string(duration_ms);
}

TEST_F(OutputTest, ALongRunShowsHowFarItIsOnATerminalUnlessQuiet) {
    // A machine busy with other work may play the run faster than the
    // probe did: a run over too soon to count as long is played again,
    // twice as long.
    std::uint64_t duration_ms = ALongRunMs(dir());
    std::string shown;
    for (int tries = 0; tries < 4; ++tries, duration_ms *= 2) {
        auto start = std::chrono::steady_clock::now();
        shown = RunOnATerminal(RunArgs(duration_ms), dir());
        if (shown == kNoTerminal) {
            GTEST_SKIP() << "no pseudo-terminal on this machine";
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1200)) {
            break;
        }
    }
    EXPECT_NE(shown.find(" s of game time, frame "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    // Cleared at the end: the last thing shown is an empty line.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;

    EXPECT_EQ(RunOnATerminal(RunArgs(duration_ms) + " --quiet", dir()), "");
    // Not a terminal: never shown.
    ToolRun r = RunShell("exec $KORVA " + RunArgs(duration_ms), dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Ctrl-C stops the run: no trace or report is written, the earlier ones
// stay as they were, no temporary file is left.
TEST_F(OutputTest, AnInterruptStopsTheRunAndWritesNothing) {
    std::ofstream(dir() / "t.jsonl") << "the earlier trace\n";
    // Ten minutes of game time at 1 ms frames: far longer than the wait.
    ToolRun r = RunShell("$KORVA run s.json --frame-ms 1 --duration 600000"
                         " --trace t.jsonl --report r.html & pid=$!; sleep 0.5; "
                         "kill -INT $pid; wait $pid",
                         dir());
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.err.rfind("korva-sim: interrupted at ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" s of game time: no output was written\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir() / "t.jsonl"), "the earlier trace\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"s.json", "t.jsonl"}));
}

} // namespace
} // namespace korva_test
