#!/usr/bin/env bash
# Instructions per frame, counted by callgrind: one on-foot frame of the
# plug-in and of the straight-line baseline against the null host, and, in
# the stand-in host, one frame of a script that only waits and one steady
# frame of the plug-in with tracing off and with the trace written to a
# file (per frame and per line). Counts do not move with the
# machine's load, so they are the figures to compare across changes.
#
#   scripts/callgrind.sh [FRAMES]             (default 20000 frames each)
#   scripts/callgrind.sh --profile [FRAMES]   also the functions that cost
#                                             the most in the host's frame
set -euo pipefail
cd "$(dirname "$0")/.."

profile=0
if [ "${1:-}" = "--profile" ]; then
    profile=1
    shift
fi
frames="${1:-20000}"
scripts/install-deps.sh core perf bench >&2
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Collection is off from the start; the benchmark switches it on around
# its frames alone (start-up and warm-up frames are not counted).
count() { # program which
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/$2.out" \
        "build/bench/$1" --count="$2" --frames="$frames" >"$tmp/$2.json" 2>"$tmp/$2.log" ||
        { cat "$tmp/$2.log" >&2; exit 1; }
    local total
    total="$(awk '/^(summary|totals):/ {print $2; exit}' "$tmp/$2.out")"
    [ -n "$total" ] || { echo "no instruction total for $2" >&2; exit 1; }
    echo "$total"
}

plugin="$(count korva_bench_frame plugin)"
baseline="$(count korva_bench_frame baseline)"
wait="$(count korva_bench_host wait)"
frame="$(count korva_bench_host frame)"
traced="$(count korva_bench_host traced)"
python3 - "$frames" "$plugin" "$baseline" "$wait" "$frame" "$traced" "$tmp/traced.json" <<'PY'
import json, sys
frames, plugin, baseline, wait, frame, traced = (int(v) for v in sys.argv[1:7])
# Native calls (trace lines) in a steady frame: what the traced frames
# themselves wrote, as korva_bench_host counted them.
counted = json.load(open(sys.argv[7]))
assert counted["frames"] == frames, counted
CALLS_PER_FRAME = counted["calls_traced"] / frames
p, b = plugin / frames, baseline / frames
print(f"instructions per frame over {frames} frames (callgrind)")
print("  against natives that do nothing, each frame with its Wait(0) switch")
print(f"    plug-in frame                    {p:10.1f}")
print(f"    straight-line frame              {b:10.1f}")
print(f"    ratio                            {p / b:10.3f}")
print("  in the stand-in host, tracing off")
print(f"    Wait(0) round trip and frame step {wait / frames:9.1f}")
print(f"    steady on-foot frame of the plug-in {frame / frames:7.1f}")
print("  in the stand-in host, the trace written to a file")
print(f"    steady on-foot frame of the plug-in {traced / frames:7.1f}")
print(f"    per trace line ({CALLS_PER_FRAME:.2f} a frame)  {traced / frames / CALLS_PER_FRAME:9.1f}")
PY
if [ "$profile" -eq 1 ]; then
    echo
    echo "steady frames in the stand-in host, tracing off, by function (instructions, self;"
    echo "a whole run of $frames frames, so start-up is in it too)"
    valgrind --tool=callgrind --callgrind-out-file="$tmp/profile.out" \
        build/bench/korva_bench_host --count=frame --frames="$frames" --whole-run >/dev/null 2>&1
    callgrind_annotate --inclusive=no "$tmp/profile.out" 2>/dev/null |
        awk '/file:function/ {on = 1; getline; next} on && NF {print "  " $0} on && !NF && n++ {exit}' |
        head -15
fi
