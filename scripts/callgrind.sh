#!/usr/bin/env bash
# Instructions per frame of the frame benchmark, counted by callgrind: one
# on-foot frame of the plug-in and of the straight-line baseline, both
# against the null host. Counts do not move with the machine's load, so
# they are the figure to compare across changes.
#
#   scripts/callgrind.sh [FRAMES]     (default 20000 frames each)
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${1:-20000}"
scripts/install-deps.sh core perf >&2
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Collection is off from the start; the benchmark switches it on around
# its frames alone (start-up and warm-up frames are not counted).
count() {
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/$1.out" \
        build/bench/korva_bench_frame --count="$1" --frames="$frames" >/dev/null 2>"$tmp/$1.log" ||
        { cat "$tmp/$1.log" >&2; exit 1; }
    local total
    total="$(awk '/^(summary|totals):/ {print $2; exit}' "$tmp/$1.out")"
    [ -n "$total" ] || { echo "no instruction total for $1" >&2; exit 1; }
    echo "$total"
}

plugin="$(count plugin)"
baseline="$(count baseline)"
python3 - "$frames" "$plugin" "$baseline" <<'PY'
import sys
frames, plugin, baseline = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
p, b = plugin / frames, baseline / frames
print(f"instructions per frame over {frames} frames (callgrind, each frame with its Wait(0) switch)")
print(f"  plug-in frame        {p:10.1f}")
print(f"  straight-line frame  {b:10.1f}")
print(f"  ratio                {p / b:10.3f}")
PY
