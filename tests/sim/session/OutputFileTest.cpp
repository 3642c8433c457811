// OutputFile: an output appears whole or not at all, never through a link
// planted beside it, never by replacing what is no plain file; a failed
// write leaves the earlier output as it was and nothing else behind.
//
// One table of cases over the output layer, each set up in a folder of its
// own, written with OutputFile::Write, and checked for what the folder holds
// afterwards. It runs under the sanitizers with the rest (the asan preset).

#include "support/TempDir.h"

#include "session/OutputFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

const std::string kEarlier = "the earlier output, whole\n";
const std::string kVictim = "a file nobody asked to write\n";

// More than a small file-size limit lets through, so that a write fails
// part of the way.
std::string LongText() {
    std::string text;
    while (text.size() < 256 * 1024) {
        text += "{\"seq\":1,\"t\":10032,\"fn\":\"GetPlayerId\",\"args\":[],\"ret\":0}\n";
    }
    return text;
}

// Writes text to path in a child process whose files may grow to at most
// limit_bytes (a full disk, as far as the writer can tell); whether the
// write said it succeeded.
bool WriteWithinFileLimit(const std::string& path, const std::string& text, rlim_t limit_bytes) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit limit{limit_bytes, limit_bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        ::_exit(sim::OutputFile::Write(path, text, &error) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct OutputCase {
    const char* name;
    // Sets the folder up; returns the output's name in it.
    std::function<std::string(const fs::path& dir)> setup;
    bool written; // whether Write succeeds
    // Checks the folder afterwards (the output's name given).
    std::function<void(const fs::path& dir, const std::string& out, const std::string& text)> check;
};

// The memory device of that minor number (3 /dev/null, 7 /dev/full) in
// dir: a node of the test's own where it may make one (as root), so that a
// writer that wrongly replaced special files would replace only that; else
// a link to the system's, which such a writer cannot replace.
std::string Device(const fs::path& dir, const char* name, unsigned minor) {
    if (::mknod((dir / name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        fs::create_symlink(std::string("/dev/") + name, dir / name);
    }
    return name;
}

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

// What the folder holds, by name.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const OutputCase kCases[] = {
    {"ANewFile", [](const fs::path&) { return std::string("out.jsonl"); }, true,
     [](const fs::path& dir, const std::string& out, const std::string& text) {
         EXPECT_TRUE(ReadFile(dir / out) == text) << "not the whole text";
         EXPECT_EQ(Names(dir), std::vector<std::string>{"out.jsonl"});
     }},
    {"AnEarlierOutputReplaced",
     [](const fs::path& dir) {
         WriteFile(dir / "out.jsonl", kEarlier);
         return std::string("out.jsonl");
     },
     true,
     [](const fs::path& dir, const std::string& out, const std::string& text) {
         EXPECT_TRUE(ReadFile(dir / out) == text) << "not the whole text";
         EXPECT_EQ(Names(dir), std::vector<std::string>{"out.jsonl"});
     }},
    // Links planted at every name the temporary file could once have had
    // (the output's name, ".tmp." and a process id) lead to a file nobody
    // asked to write: none of them is followed.
    {"LinksAtThePredictableTemporaryNames",
     [](const fs::path& dir) {
         WriteFile(dir / "victim", kVictim);
         for (pid_t pid : {::getpid(), pid_t{42}, pid_t{32}}) {
             fs::create_symlink(dir / "victim", dir / ("out.jsonl.tmp." + std::to_string(pid)));
         }
         return std::string("out.jsonl");
     },
     true,
     [](const fs::path& dir, const std::string& out, const std::string& text) {
         EXPECT_EQ(ReadFile(dir / "victim"), kVictim);
         EXPECT_TRUE(ReadFile(dir / out) == text) << "not the whole text";
         EXPECT_EQ(Names(dir).size(), 5u);
     }},
    // A link at the output's own name is the user's: the file it leads to
    // is replaced, the link stays a link.
    {"ALinkAtTheOutputsName",
     [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         WriteFile(dir / "real" / "out.jsonl", kEarlier);
         fs::create_symlink("real/out.jsonl", dir / "link.jsonl");
         return std::string("link.jsonl");
     },
     true,
     [](const fs::path& dir, const std::string&, const std::string& text) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.jsonl"));
         EXPECT_TRUE(ReadFile(dir / "real" / "out.jsonl") == text) << "not the whole text";
         EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"out.jsonl"});
     }},
    // The longest name a folder takes: the temporary name must not be
    // longer than the output's.
    {"ANameOf250Characters", [](const fs::path&) { return std::string(250, 'n'); }, true,
     [](const fs::path& dir, const std::string& out, const std::string& text) {
         EXPECT_TRUE(ReadFile(dir / out) == text) << "not the whole text";
         EXPECT_EQ(Names(dir).size(), 1u);
     }},
    // Special files are written to as they are, never replaced.
    {"TheNullDevice", [](const fs::path& dir) { return Device(dir, "null", 3); }, true,
     [](const fs::path& dir, const std::string& out, const std::string&) {
         EXPECT_TRUE(fs::is_character_file(dir / out));
         EXPECT_EQ(Names(dir), std::vector<std::string>{out});
     }},
    {"AFullDevice", [](const fs::path& dir) { return Device(dir, "full", 7); }, false,
     [](const fs::path& dir, const std::string& out, const std::string&) {
         EXPECT_TRUE(fs::is_character_file(dir / out));
         EXPECT_EQ(Names(dir), std::vector<std::string>{out});
     }},
    {"AFolder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         return std::string("sub");
     },
     false,
     [](const fs::path& dir, const std::string&, const std::string&) {
         EXPECT_TRUE(fs::is_directory(dir / "sub"));
         EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{});
     }},
    {"NoSuchFolder", [](const fs::path&) { return std::string("none/out.jsonl"); }, false,
     [](const fs::path& dir, const std::string&, const std::string&) {
         EXPECT_EQ(Names(dir), std::vector<std::string>{});
     }},
};

class OutputFileTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFileTest, WritesOrLeavesEverythingAsItWas) {
    TempDir dir;
    std::string out = GetParam().setup(dir.path());
    fs::path full = out[0] == '/' ? fs::path(out) : dir.path() / out;
    const std::string text = LongText();
    std::string error;
    EXPECT_EQ(sim::OutputFile::Write(full.string(), text, &error), GetParam().written) << error;
    EXPECT_EQ(error.empty(), GetParam().written) << error;
    GetParam().check(dir.path(), out, text);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails part of the way (the disk full, as the file-size limit
// makes it for the writer) leaves the earlier output whole and no
// temporary file.
TEST(OutputFileFailureTest, AFailedWriteLeavesTheEarlierOutputAsItWas) {
    TempDir dir;
    fs::path out = dir.path() / "out.jsonl";
    WriteFile(out, kEarlier);
    EXPECT_FALSE(WriteWithinFileLimit(out.string(), LongText(), 64 * 1024));
    EXPECT_EQ(ReadFile(out), kEarlier);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.jsonl"});
}

// A pipe is written to as it stands: its reader gets the whole text, and
// the pipe is still a pipe.
TEST(OutputFileFailureTest, APipeIsWrittenToAndStaysAPipe) {
    TempDir dir;
    fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadFile(pipe); });
    std::string error;
    bool ok = sim::OutputFile::Write(pipe.string(), LongText(), &error);
    reader.join();
    EXPECT_TRUE(ok) << error;
    EXPECT_TRUE(got == LongText()) << got.size() << " bytes read";
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"pipe"});
}

// An output abandoned before it is committed leaves nothing behind and the
// earlier file as it was.
TEST(OutputFileFailureTest, AnAbandonedOutputLeavesNothing) {
    TempDir dir;
    fs::path out = dir.path() / "out.jsonl";
    WriteFile(out, kEarlier);
    { sim::OutputFile file(out.string()); }
    EXPECT_EQ(ReadFile(out), kEarlier);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.jsonl"});
}

} // namespace
} // namespace korva_test
