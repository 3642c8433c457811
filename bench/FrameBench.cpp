// FrameBench.cpp - what one frame of the plug-in costs against natives that
// do nothing, beside the same calls made in a straight line.
//
//   korva_bench_frame [benchmark flags]      the timed benchmarks
//   korva_bench_frame --count=plugin|baseline [--frames=N]
//                                            N frames with callgrind's
//                                            collection on, nothing else
//
// Both scripts are modules loaded into the null host and driven from here:
// one benchmark iteration is one Resume, that is one frame of the script up
// to and including its closing Wait(0).

#include "NullHost.h"

#include <benchmark/benchmark.h>

#if defined(KORVA_HAVE_CALLGRIND)
#include <valgrind/callgrind.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Start-up (two Waits), the first frame with its one-time steps, and a few
// steady frames so every table the frame touches is warm.
constexpr int kWarmUpFrames = 16;

nullhost::ModuleScript& Plugin() {
    static nullhost::ModuleScript script(KORVA_PLUGIN_MODULE);
    static bool warm = (script.WarmUp(kWarmUpFrames), true);
    (void)warm;
    return script;
}

nullhost::ModuleScript& Baseline() {
    static nullhost::ModuleScript script(KORVA_BASELINE_MODULE);
    static bool warm = (script.WarmUp(kWarmUpFrames), true);
    (void)warm;
    return script;
}

void RunFrames(benchmark::State& state, nullhost::ModuleScript& script) {
    for (auto _ : state) {
        script.Resume();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PluginFrame(benchmark::State& state) {
    RunFrames(state, Plugin());
}
void BM_BaselineFrame(benchmark::State& state) {
    RunFrames(state, Baseline());
}

BENCHMARK(BM_PluginFrame);
BENCHMARK(BM_BaselineFrame);

// Runs frames of one script with callgrind collecting only around them, so
// the instruction total divided by frames is the cost of one frame.
int CountFrames(const std::string& which, long frames) {
    nullhost::ModuleScript* script = nullptr;
    if (which == "plugin") {
        script = &Plugin();
    } else if (which == "baseline") {
        script = &Baseline();
    } else {
        std::fprintf(stderr, "--count= takes plugin or baseline, not %s\n", which.c_str());
        return 2;
    }
#if defined(KORVA_HAVE_CALLGRIND)
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
#endif
    for (long i = 0; i < frames; ++i) {
        script->Resume();
    }
#if defined(KORVA_HAVE_CALLGRIND)
    CALLGRIND_TOGGLE_COLLECT;
#endif
    std::printf("frames %ld\n", frames);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string count;
    long frames = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--count=", 8) == 0) {
            count = argv[i] + 8;
        } else if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            frames = std::strtol(argv[i] + 9, nullptr, 10);
        }
    }
    if (!count.empty()) {
        if (frames <= 0) {
            std::fprintf(stderr, "--frames= must be positive\n");
            return 2;
        }
        return CountFrames(count, frames);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
