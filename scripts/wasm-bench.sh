#!/usr/bin/env bash
# The WebAssembly build's speed beside the native build's, in one run:
#
#   1. korva-sim run, both builds, the default session stretched to an hour
#      of game time with no trace (the abilities of the first minute, then
#      steady on-foot frames; the session log observes every call), in
#      turns, the median of the runs;
#   2. the host's own benchmark of a Wait(0) round trip and of steady
#      on-foot frames with tracing off: korva_bench_host (preset bench)
#      natively, korva-wasm-bench.js under node, in turns, the median of
#      the turns' medians;
#   3. the play page's time per drawn frame in headless Chromium at
#      1366x768 with 500 blasts on the map (tests/web/bench.mjs): the
#      median, the 95th percentile and the worst, the page's part and the
#      browser's rendering of the frame together, and the page's part alone.
#
#   scripts/wasm-bench.sh [--runs N] [--before REV]
#
# --runs N      runs (turns) of each build (default 5)
# --before REV  also time the wasm korva-sim of the git revision REV, built
#               in build/wasm-before, in turns with the others (a revision
#               whose korva-sim writes --summary-json)
#
# Figures are read from what the programs write for programs: korva-sim's
# --summary-json and Google Benchmark's JSON, never the text for people.
set -euo pipefail
cd "$(dirname "$0")/.."

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

runs=5
before=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --before) before="$2"; shift 2 ;;
        *) echo "wasm-bench: unknown argument $1" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh core wasm browser >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset wasm -DKORVA_BUILD_BENCH=ON >/dev/null
cmake --build --preset wasm >/dev/null
scripts/play.sh >/dev/null
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null

sims=("native|build/release/korva-sim" "wasm|node build/wasm/korva-sim.js")
if [ -n "$before" ]; then
    rev=$(git rev-parse --short "$before")
    src=build/wasm-before/src
    rm -rf "$src"
    mkdir -p "$src"
    git archive "$rev" | tar -x -C "$src"
    echo "== building the wasm korva-sim of $rev in build/wasm-before ==" >&2
    NODE_PATH=/usr/share/nodejs cmake -S "$src" -B build/wasm-before/build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
        -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF >/dev/null
    NODE_PATH=/usr/share/nodejs cmake --build build/wasm-before/build --target korva-sim >/dev/null
    sims+=("wasm $rev|node build/wasm-before/build/korva-sim.js")
fi

echo "machine: $(nproc) cpus, $(grep -m1 'model name' /proc/cpuinfo | sed 's/^model name\s*:\s*//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== korva-sim run, the default session stretched to an hour, no trace: median of $runs runs in turns =="
declare -A walls
for _ in $(seq "$runs"); do
    for entry in "${sims[@]}"; do
        name=${entry%%|*}
        read -r -a cmd <<<"${entry#*|}"
        rm -f "$tmp/summary.json"
        "${cmd[@]}" run scenarios/default.json --duration 3600000 --summary-json "$tmp/summary.json" >/dev/null
        read -r frames wall < <(python3 -c 'import json, sys
s = json.load(open(sys.argv[1]))
print(s["frames"], round(s["wall_time_s"], 3))' "$tmp/summary.json")
        walls[$name]="${walls[$name]:-} $wall"
    done
done
native_fps=""
for entry in "${sims[@]}"; do
    name=${entry%%|*}
    median=$(tr ' ' '\n' <<<"${walls[$name]}" | sed '/^$/d' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    fps=$(awk -v f="$frames" -v w="$median" 'BEGIN { printf "%.0f", f / w }')
    [ -z "$native_fps" ] && native_fps=$fps
    awk -v n="$name" -v f="$frames" -v w="$median" -v fps="$fps" -v nat="$native_fps" -v all="${walls[$name]}" \
        'BEGIN { printf "  %-14s %d frames in %.2f s: %7.0f frames/s  %.2f of native   (runs:%s s)\n", n, f, w, fps, fps / nat, all }'
done

echo
echo "== the host's benchmark: Wait(0) round trip with the frame step, steady on-foot frames with tracing off; $runs turns =="
nw=() nf=() ww=() wf=()
for _ in $(seq "$runs"); do
    build/bench/korva_bench_host --benchmark_filter='BM_WaitRoundTrip|BM_HostFrame_TraceOff' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$tmp/host.json" 2>/dev/null
    # In ns a frame: items are frames, 100 to an iteration (HostBench.cpp's
    # kBatchFrames).
    read -r w f < <(python3 -c 'import json, sys
ns = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
median = {b["run_name"]: b["real_time"] * ns[b["time_unit"]] / 100
          for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
print(round(median["BM_WaitRoundTrip"], 2), round(median["BM_HostFrame_TraceOff"], 1))' "$tmp/host.json")
    nw+=("$w")
    nf+=("$f")
    wasm=$(node build/wasm/korva-wasm-bench.js --repetitions 3)
    ww+=("$(awk '$1 == "wait" { print $2 }' <<<"$wasm")")
    wf+=("$(awk '$1 == "frame" { print $2 }' <<<"$wasm")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
awk -v nw="$(median "${nw[@]}")" -v nf="$(median "${nf[@]}")" -v ww="$(median "${ww[@]}")" \
    -v wf="$(median "${wf[@]}")" -v nfs="${nf[*]}" -v wfs="${wf[*]}" 'BEGIN {
    printf "  native (korva_bench_host)   Wait(0) %6.1f ns   frame %7.1f ns: %7.0f frames/s                (frames: %s ns)\n", nw, nf, 1e9 / nf, nfs
    printf "  wasm (korva-wasm-bench.js)  Wait(0) %6.1f ns   frame %7.1f ns: %7.0f frames/s  %.2f of native (frames: %s ns)\n", ww, wf, 1e9 / wf, nf / wf, wfs
}'

echo
echo "== the play page in headless Chromium, 500 blasts on the map =="
node tests/web/bench.mjs
