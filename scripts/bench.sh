#!/usr/bin/env bash
# Builds the benchmarks (preset bench, release) and prints the figures of
# BENCHMARKS.md, each beside its anchor (the best existing code for the same
# job, timed in the same binary and run), the ratio and its target.
#
#   scripts/bench.sh           every figure (with the wasm build's steady frames
#                              beside the native build's when build/wasm is
#                              built); takes a few minutes
#   scripts/bench.sh --check   builds, proves the frame benchmark times the
#                              frame it names, and runs every benchmark once,
#                              briefly, without figures (the test command's
#                              stage)
#   scripts/bench.sh --wait    only the Wait(0) round trip beside its anchor,
#                              in five runs of their own, each ratio printed
#                              (a minute; for measuring under a given load)
#
# Every full run also times the Wait(0) pair in five runs of their own, after
# the others, and prints each run's ratio: its target holds in every run.
#
# Timings on a shared or virtual machine are noisy; repetitions and medians
# soften that, and scripts/callgrind.sh gives counts that do not move.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh core bench >&2
cmake --preset bench >/dev/null
cmake --build --preset bench
bin=build/bench

echo "== the frame benchmark times the frame it names =="
"$bin/korva_frame_check"

if [ "${1:-}" = "--check" ]; then
    echo "== every benchmark, briefly =="
    "$bin/korva_bench_frame" --benchmark_min_time=0.01
    "$bin/korva_bench_host" --benchmark_min_time=0.01
    echo "== the trace's float formatter against to_chars, one float in 97 =="
    "$bin/korva_float_text_sweep" --every 97
    exit 0
fi

out="$bin/results"
mkdir -p "$out"
# Interleaved repetitions: a figure and its anchor see the same spells of
# the machine's load.
reps=(--benchmark_repetitions=7 --benchmark_min_time=0.3 --benchmark_report_aggregates_only=true
      --benchmark_enable_random_interleaving=true)
# The Wait(0) pair, five processes of its own, each with the repetitions
# above: out/wait-1.json .. out/wait-5.json.
wait_runs() {
    local run
    for run in 1 2 3 4 5; do
        "$bin/korva_bench_host" "${reps[@]}" --benchmark_filter='^BM_(FcontextRoundTrip|WaitRoundTrip)$' \
            --benchmark_out="$out/wait-$run.json" --benchmark_out_format=json >/dev/null
    done
}
wait_files=("$out"/wait-{1,2,3,4,5}.json)
if [ "${1:-}" = "--wait" ]; then
    echo "== the Wait(0) pair, five runs (7 repetitions each, interleaved; medians) =="
    wait_runs
    python3 bench/figures.py --wait-only "${wait_files[@]}"
    exit 0
fi
echo "== benchmarks (7 repetitions each, interleaved; medians below) =="
"$bin/korva_bench_frame" "${reps[@]}" --benchmark_out="$out/frame.json" --benchmark_out_format=json
"$bin/korva_bench_host" "${reps[@]}" --benchmark_out="$out/host.json" --benchmark_out_format=json
echo "== the Wait(0) pair, five runs of its own =="
wait_runs
echo
echo "== figures =="
grep -m1 'model name' /proc/cpuinfo | sed 's/^model name\s*:\s*/cpu: /'
# The wasm build's steady frames beside the native build's, when it is built.
wasm=()
if [ -f build/wasm/korva-sim.js ] && command -v node >/dev/null; then
    wasm=(--wasm-sim build/wasm/korva-sim.js)
fi
python3 bench/figures.py "$out/frame.json" "$out/host.json" "$bin/korva-sim" "${wasm[@]}" \
    --wait-runs "${wait_files[@]}"
