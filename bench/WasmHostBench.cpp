// WasmHostBench.cpp - how fast the stand-in host runs in the WebAssembly
// build, measured as korva_bench_host measures the native one
// (HostBench.cpp), so that the two figures stand side by side:
//
//   wait   frames of a script that only calls Wait(0): the Wait native, the
//          switch both ways (one Asyncify unwind and one rewind) and the
//          host's frame step (BM_WaitRoundTrip)
//   frame  steady on-foot frames of the linked-in plug-in, tracing off
//          (BM_HostFrame_TraceOff)
//
//   node korva-wasm-bench.js [--seconds S] [--repetitions R]
//
// Frames run in batches of 100 per RunFrames call, as in HostBench.cpp, and
// the steady frames start at the same game time. Google Benchmark has no
// WebAssembly build here, so this times the batches itself: each figure is
// the median of R repetitions of about S seconds each (default 7 of 0.5 s).
// Prints one line per figure:
//
//   wait   <ns a round trip>  <round trips a second>
//   frame  <ns a frame>       <frames a second>
//
// One instance of the program loads the plug-in once (PluginModuleWasm.cpp),
// so every repetition of the steady frames goes on with the same host.

#include "engine/PluginModule.h"
#include "natives/Host.h"

#include "host/ScriptNatives.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kBatchFrames = 100;
// As HostBench.cpp: past the start-up, the fire step and the first korva
// tick.
constexpr std::uint64_t kSteadyFromMs = 20000;

void WaitForever() {
    for (;;) {
        Wait(0);
    }
}

// Nanoseconds a frame: the median over the repetitions of batches run for
// about seconds each.
double NsPerFrame(sim::Host& host, double seconds, int repetitions) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ns;
    for (int r = 0; r < repetitions; ++r) {
        std::uint64_t frames = 0;
        Clock::time_point start = Clock::now();
        Clock::time_point now = start;
        while (std::chrono::duration<double>(now - start).count() < seconds) {
            for (int i = 0; i < 10; ++i) {
                host.RunFrames(kBatchFrames);
            }
            frames += 10 * kBatchFrames;
            now = Clock::now();
        }
        ns.push_back(std::chrono::duration<double, std::nano>(now - start).count() /
                     static_cast<double>(frames));
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

void Print(const char* name, double ns) {
    std::printf("%-6s %10.1f ns %12.0f /s\n", name, ns, 1e9 / ns);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0.5;
    int repetitions = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0) {
            repetitions = std::atoi(argv[i + 1]);
        }
    }
    if (seconds <= 0.0 || repetitions < 1) {
        std::fprintf(stderr, "usage: korva-wasm-bench.js [--seconds S] [--repetitions R]\n");
        return 2;
    }
    {
        sim::Host host;
        host.UseEntry(&WaitForever);
        host.RunFrames(1);
        double ns = NsPerFrame(host, seconds, repetitions);
        if (!host.ok()) {
            std::fprintf(stderr, "wait: %s\n", host.fault().c_str());
            return 1;
        }
        Print("wait", ns);
    }
    {
        sim::Host host;
        if (!host.LoadModule(sim::PluginModule::LinkedModuleName()) ||
            !host.RunUntil(kSteadyFromMs)) {
            std::fprintf(stderr, "frame: %s\n", host.fault().c_str());
            return 1;
        }
        double ns = NsPerFrame(host, seconds, repetitions);
        if (!host.ok()) {
            std::fprintf(stderr, "frame: %s\n", host.fault().c_str());
            return 1;
        }
        Print("frame", ns);
    }
    return 0;
}
