// HostBench.cpp - how fast the stand-in host runs.
//
//   BM_FcontextRoundTrip    the anchor of the two below: Boost.Context's
//                           jump_fcontext there and back, the best switch
//                           there is for the same work (the callee-saved
//                           registers and the floating-point control words)
//   BM_SwitchRoundTrip      the bare stack switch: host to script and back
//   BM_WaitRoundTrip        frames of a script that only calls Wait(0): the
//                           Wait native, the switch both ways, and the host's
//                           frame step
//   BM_HostFrame_TraceOff   steady on-foot frames of the real plug-in module
//   BM_HostFrame_TraceFile  the same with the trace written to a file
//   BM_TraceBytes_Fwrite    the anchor of the one above: the same frames'
//                           trace bytes written with plain fwrite, in the
//                           trace writer's own flush size (the limit of
//                           writing them at all)
//   BM_LiveSessionInput/N   the play page's input: a press and a release of
//                           keypad 6, each checked against the session, in
//                           a live session that has taken N inputs before
//                           (the frame between them counted too), from its
//                           steady frames on; 200 pairs a run, so that each
//                           size stays near its N; the same
//                           figure for 10 and 10,000 is the promise that an
//                           input costs the same however long one plays
//
//   korva_bench_host --count=wait|frame|traced [--frames=N] [--whole-run]
//       N frames of the Wait-only script or of the steady plug-in (tracing
//       off, or traced to a file) with callgrind's collection on around
//       them, nothing else; prints {"frames": N, "calls_traced": C}, C the
//       trace lines those frames wrote (0 untraced), for scripts/callgrind.sh;
//       with --whole-run collection is left alone (for a profile by
//       function, which callgrind attributes well only to a whole run)
//
// The host benchmarks run their frames in batches of kBatchFrames per
// RunFrames call, as a long run does, so the cost of entering and leaving
// RunFrames is not counted as a frame's; items are frames. Every run builds
// a fresh host and brings the plug-in to its steady frame loop first:
// start-up, the fire step and the first korva tick are behind it, the
// player stands on the ground and no key is held.

#include "engine/ScriptScheduler.h"
#include "korva/KorvaStory.h"
#include "natives/Host.h"
#include "session/LiveSession.h"

#include "host/ScriptNatives.h"

#include <benchmark/benchmark.h>
#include <boost/context/detail/fcontext.hpp>

#if defined(KORVA_HAVE_CALLGRIND)
#include <valgrind/callgrind.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint64_t kBatchFrames = 100;
// Past the start-up (10032 ms), the fire step (3000 ms of burning) and the
// first korva tick, with room to spare.
constexpr std::uint64_t kSteadyFromMs = 20000;
// Frames over which the calls of a steady frame are counted; a korva tick
// falls about every 31 frames, so this averages over many.
constexpr std::uint64_t kCalibrationFrames = 3100;
// Frames whose trace the fwrite anchor writes, round and round: some
// fifteen megabytes, several of the writer's flushes.
constexpr std::uint64_t kTraceBytesFrames = 620;
// The trace writer's flush size (TraceWriter.cpp).
constexpr std::size_t kWriterFlushBytes = std::size_t{1} << 20;

sim::ScriptScheduler* g_bare = nullptr;

namespace fctx = boost::context::detail;

[[noreturn]] void JumpBackForever(fctx::transfer_t from) {
    for (;;) {
        from = fctx::jump_fcontext(from.fctx, nullptr);
    }
}

void BM_FcontextRoundTrip(benchmark::State& state) {
    // A stack of the scheduler's size; the context is simply dropped at the
    // end, as the stand-in host drops its script.
    std::vector<char> stack(sim::ScriptScheduler::kDefaultStackBytes);
    fctx::fcontext_t script =
        fctx::make_fcontext(stack.data() + stack.size(), stack.size(), &JumpBackForever);
    script = fctx::jump_fcontext(script, nullptr).fctx;
    for (auto _ : state) {
        script = fctx::jump_fcontext(script, nullptr).fctx;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FcontextRoundTrip);

void YieldForever() {
    for (;;) {
        g_bare->Yield();
    }
}

void WaitForever() {
    for (;;) {
        Wait(0);
    }
}

void BM_SwitchRoundTrip(benchmark::State& state) {
    sim::ScriptScheduler scheduler;
    g_bare = &scheduler;
    scheduler.Start(&YieldForever);
    scheduler.Resume();
    for (auto _ : state) {
        scheduler.Resume();
    }
    g_bare = nullptr;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwitchRoundTrip);

bool RunBatches(benchmark::State& state, sim::Host& host) {
    for (auto _ : state) {
        host.RunFrames(kBatchFrames);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatchFrames));
    if (!host.ok()) {
        state.SkipWithError(host.fault().c_str());
        return false;
    }
    return true;
}

void BM_WaitRoundTrip(benchmark::State& state) {
    sim::Host host;
    host.UseEntry(&WaitForever);
    host.RunFrames(1);
    RunBatches(state, host);
}
BENCHMARK(BM_WaitRoundTrip);

bool LoadSteady(sim::Host& host, benchmark::State& state) {
    if (!host.LoadModule(KORVA_PLUGIN_MODULE) || !host.RunUntil(kSteadyFromMs)) {
        state.SkipWithError(host.fault().c_str());
        return false;
    }
    return true;
}

// Native calls per steady frame, counted once from an in-memory trace over
// a stretch of the same seeded run that the benchmarks time.
double CallsPerFrame() {
    static const double calls = [] {
        sim::HostOptions options;
        options.trace_in_memory = true;
        sim::Host host(options);
        if (!host.LoadModule(KORVA_PLUGIN_MODULE) || !host.RunUntil(kSteadyFromMs)) {
            std::fprintf(stderr, "calibration run failed: %s\n", host.fault().c_str());
            std::exit(2);
        }
        std::uint64_t before = host.trace().calls();
        host.RunFrames(kCalibrationFrames);
        return static_cast<double>(host.trace().calls() - before) /
               static_cast<double>(kCalibrationFrames);
    }();
    return calls;
}

void ReportCalls(benchmark::State& state) {
    double frames = static_cast<double>(state.iterations() * kBatchFrames);
    state.counters["calls_per_frame"] = CallsPerFrame();
    state.counters["calls_per_s"] =
        benchmark::Counter(frames * CallsPerFrame(), benchmark::Counter::kIsRate);
}

void BM_HostFrame_TraceOff(benchmark::State& state) {
    CallsPerFrame(); // outside the host below: one live host at a time
    sim::Host host;
    if (!LoadSteady(host, state) || !RunBatches(state, host)) {
        return;
    }
    ReportCalls(state);
}
BENCHMARK(BM_HostFrame_TraceOff);

std::filesystem::path TracePath() {
    const char* dir = std::getenv("KORVA_BENCH_TRACE_DIR");
    std::filesystem::path base =
        dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    return base / "korva-bench-trace.jsonl";
}

void BM_HostFrame_TraceFile(benchmark::State& state) {
    CallsPerFrame();
    std::filesystem::path path = TracePath();
    {
        sim::HostOptions options;
        options.trace_path = path.string();
        sim::Host host(options);
        if (!LoadSteady(host, state)) {
            return;
        }
        // RunFrames hands its last buffer to the file before it returns, so
        // the file's growth is exactly what the timed frames wrote.
        std::error_code ec;
        std::uintmax_t bytes_before = std::filesystem::file_size(path, ec);
        std::uint64_t lines_before = host.trace().calls();
        if (!RunBatches(state, host)) {
            return;
        }
        std::uintmax_t bytes_after = std::filesystem::file_size(path, ec);
        double lines = static_cast<double>(host.trace().calls() - lines_before);
        ReportCalls(state);
        state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
        if (!ec) {
            state.SetBytesProcessed(static_cast<std::int64_t>(bytes_after - bytes_before));
        }
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_HostFrame_TraceFile);

// The trace of a stretch of steady frames, exactly as the host writes it,
// and how many lines it holds.
struct TraceBytes {
    std::string text;
    std::uint64_t lines = 0;
};

const TraceBytes& SteadyTraceBytes() {
    static const TraceBytes bytes = [] {
        sim::HostOptions options;
        options.trace_in_memory = true;
        sim::Host host(options);
        if (!host.LoadModule(KORVA_PLUGIN_MODULE) || !host.RunUntil(kSteadyFromMs)) {
            std::fprintf(stderr, "trace run failed: %s\n", host.fault().c_str());
            std::exit(2);
        }
        std::size_t from = host.trace().text().size();
        std::uint64_t lines_before = host.trace().calls();
        host.RunFrames(kTraceBytesFrames);
        return TraceBytes{std::string(host.trace().text().substr(from)),
                          host.trace().calls() - lines_before};
    }();
    return bytes;
}

void BM_TraceBytes_Fwrite(benchmark::State& state) {
    const TraceBytes& bytes = SteadyTraceBytes();
    std::filesystem::path path = TracePath();
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot open the trace file");
        return;
    }
    // The writer hands the file a buffer of about kWriterFlushBytes at a
    // time; so does this, one chunk of the same bytes after another, round.
    struct Chunk {
        const char* data;
        std::size_t size;
        std::int64_t lines;
    };
    std::vector<Chunk> chunks;
    const std::string& text = bytes.text;
    for (std::size_t at = 0; at < text.size(); at += kWriterFlushBytes) {
        std::size_t n = std::min(kWriterFlushBytes, text.size() - at);
        chunks.push_back(
            Chunk{text.data() + at, n, std::count(text.data() + at, text.data() + at + n, '\n')});
    }
    std::size_t next = 0;
    std::int64_t written = 0;
    std::int64_t lines = 0;
    for (auto _ : state) {
        const Chunk& c = chunks[next];
        if (std::fwrite(c.data, 1, c.size, file) != c.size) {
            state.SkipWithError("fwrite failed");
            break;
        }
        written += static_cast<std::int64_t>(c.size);
        lines += c.lines;
        next = next + 1 == chunks.size() ? 0 : next + 1;
    }
    std::fclose(file);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    state.SetBytesProcessed(written);
    state.SetItemsProcessed(lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceBytes_Fwrite);

void BM_LiveSessionInput(benchmark::State& state) {
    sim::ScenarioError error;
    auto live = sim::LiveSession::Start(R"({"world": {"armour": 100000, "max_armour": 100000}})",
                                        "bench.json", KORVA_PLUGIN_MODULE, false, &error,
                                        &sim::KorvaStory::Make);
    if (!live) {
        state.SkipWithError(error.Text().c_str());
        return;
    }
    auto pair = [&] {
        bool ok = live->Input(R"({"do": "press", "key": "NUMPAD6"})").taken();
        ok = live->StepFrame() && ok;
        ok = live->Input(R"({"do": "release", "key": "NUMPAD6"})").taken() && ok;
        return live->StepFrame() && ok;
    };
    // From the steady frame loop on, so that the number of inputs before is
    // the only difference between the sizes (the start-up's frames are
    // cheaper).
    while (live->now_ms() < kSteadyFromMs) {
        if (!live->StepFrame()) {
            state.SkipWithError("the session stopped before its steady frames");
            return;
        }
    }
    while (live->inputs() < static_cast<std::size_t>(state.range(0))) {
        if (!pair()) {
            state.SkipWithError("an input was refused");
            return;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pair());
    }
    state.counters["inputs_at_end"] = static_cast<double>(live->inputs());
}
BENCHMARK(BM_LiveSessionInput)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// Runs frames with callgrind collecting only around them.
int CountFrames(const std::string& which, std::uint64_t frames, bool whole_run) {
    sim::HostOptions options;
    if (which == "traced") {
        options.trace_path = TracePath().string();
    }
    sim::Host host(options);
    if (which == "wait") {
        host.UseEntry(&WaitForever);
        host.RunFrames(1);
    } else if (which == "frame" || which == "traced") {
        if (!host.LoadModule(KORVA_PLUGIN_MODULE) || !host.RunUntil(kSteadyFromMs)) {
            std::fprintf(stderr, "%s\n", host.fault().c_str());
            return 1;
        }
    } else {
        std::fprintf(stderr, "--count= takes wait, frame or traced, not %s\n", which.c_str());
        return 2;
    }
#if defined(KORVA_HAVE_CALLGRIND)
    if (!whole_run) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
    }
#endif
    const std::uint64_t calls_before = host.trace().calls();
    bool ok = host.RunFrames(frames);
#if defined(KORVA_HAVE_CALLGRIND)
    if (!whole_run) {
        CALLGRIND_TOGGLE_COLLECT;
    }
#endif
    if (!ok) {
        std::fprintf(stderr, "%s\n", host.fault().c_str());
        return 1;
    }
    std::printf("{\"frames\": %llu, \"calls_traced\": %llu}\n",
                static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(host.trace().calls() - calls_before));
    if (which == "traced") {
        std::error_code ec;
        std::filesystem::remove(TracePath(), ec);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string count;
    long frames = 10000;
    bool whole_run = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--whole-run") == 0) {
            whole_run = true;
        } else if (std::strncmp(argv[i], "--count=", 8) == 0) {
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
        return CountFrames(count, static_cast<std::uint64_t>(frames), whole_run);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
