// ReplayMain.cpp - runs a fuzzer's inputs without libFuzzer.
//
//   korva_fuzz_plugin_replay [--rss-limit-mb N] FILE|DIR...
//
// Each file (every file of each directory, in name order) is given to the
// fuzzer's entry once, as libFuzzer would. A broken invariant aborts, as it
// does under the fuzzer; otherwise the inputs run are counted. This is how
// the committed corpora run in every build, with any compiler, and how a
// crash file from a long run is replayed under a debugger.
//
// With --rss-limit-mb, the process's peak memory is read after each input,
// as libFuzzer's -rss_limit_mb watches it: the first input that takes it
// past the limit is named and the replay fails.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

// The process's peak resident memory so far, in MiB.
long PeakRssMb() {
    struct rusage u = {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    long rss_limit_mb = 0;
    if (argc > 2 && std::string(argv[1]) == "--rss-limit-mb") {
        rss_limit_mb = std::strtol(argv[2], nullptr, 10);
        first = 3;
    }
    if (argc <= first || rss_limit_mb < 0) {
        std::fprintf(stderr, "usage: %s [--rss-limit-mb N] FILE|DIR...\n", argv[0]);
        return 2;
    }
    std::size_t runs = 0;
    for (int i = first; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p)) {
                if (e.is_regular_file()) {
                    files.push_back(e.path());
                }
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(p);
        }
        for (const auto& f : files) {
            if (!RunFile(f)) {
                return 1;
            }
            ++runs;
            if (rss_limit_mb > 0 && PeakRssMb() > rss_limit_mb) {
                std::fprintf(stderr,
                             "%s took the peak memory to %ld MB, past the limit of %ld MB\n",
                             f.string().c_str(), PeakRssMb(), rss_limit_mb);
                return 1;
            }
        }
    }
    if (runs == 0) {
        std::fprintf(stderr, "no inputs given\n");
        return 1;
    }
    std::printf("%zu inputs run, no invariant broken\n", runs);
    return 0;
}
